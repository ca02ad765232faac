#include "files/FileFollower.h"

#include "files/UniqueFd.h"

#include "files/Checksum.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace veltoweb {

namespace {

// Large blocks from the page cache: a read call per 256 KiB costs nothing
// next to hashing it. Fixed, so memory does not grow with the file.
constexpr size_t kBuffer = 256 * 1024;
// While the follower has caught up with the writer it looks again after a
// pause that grows from 1 ms to 32 ms: no busy loop on a slow transfer, little
// lag on a fast one.
constexpr auto kFirstPause = std::chrono::milliseconds(1);
constexpr auto kLongestPause = std::chrono::milliseconds(32);

struct FreeBuffer {
    void operator()(unsigned char *p) const { std::free(p); }
};

}  // namespace

FileFollower::~FileFollower()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void FileFollower::follow(const QString &path, bool digest)
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { loop(); });
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++job_;
        active_ = true;
        path_ = QFile::encodeName(path);
        pathText_ = path;
        digest_ = digest;
        finishing_ = false;
        resultIn_ = false;
        result_.reset();
    }
    wake_.notify_all();
}

std::optional<ContentSums> FileFollower::finish(const QString &path)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!active_ || pathText_ != path)
        return std::nullopt;
    finishing_ = true;
    wake_.notify_all();
    done_.wait(lock, [this] { return resultIn_; });
    active_ = false;
    return std::move(result_);
}

void FileFollower::loop()
{
    uint64_t handled = 0;
    for (;;) {
        uint64_t job = 0;
        QByteArray path;
        bool digest = true;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || (active_ && job_ != handled); });
            if (quit_)
                return;
            job = handled = job_;
            path = path_;
            digest = digest_;
        }
        std::optional<ContentSums> result;
        if (readJob(job, path, digest, result) == Outcome::Dropped)
            continue;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (job_ != job)
                continue;
            result_ = std::move(result);
            resultIn_ = true;
        }
        done_.notify_all();
    }
}

bool FileFollower::awaitFinish(uint64_t job)
{
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return quit_ || job_ != job || finishing_; });
    return !quit_ && job_ == job;
}

FileFollower::Outcome FileFollower::readJob(uint64_t job, const QByteArray &path, bool digest,
                                            std::optional<ContentSums> &result)
{
    result.reset();
    // Not through a link, never blocking on a FIFO, only a plain file: the
    // file the engine created. Anything else is left to the fresh read.
    const UniqueFd file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    const std::unique_ptr<unsigned char, FreeBuffer> buf(static_cast<unsigned char *>(std::aligned_alloc(4096, kBuffer)));
    const bool usable = file.get() >= 0 && buf && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode);

    Sha256 sha;
    uint64_t total = 0;
    int64_t offset = 0;
    auto pause = kFirstPause;
    while (usable) {
        bool finishing = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (quit_ || job_ != job)
                return Outcome::Dropped;
            finishing = finishing_;
        }
        const ssize_t n = ::read(file.get(), buf.get(), kBuffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        if (n > 0) {
            total += ByteSum(buf.get(), static_cast<size_t>(n));
            if (digest)
                sha.add(buf.get(), static_cast<size_t>(n));
            offset += n;
            pause = kFirstPause;
            continue;
        }
        // At the end of what is written so far. A file now shorter than what
        // was read has been cut under the reader: its sums mean nothing.
        if (::fstat(file.get(), &st) != 0 || st.st_size < offset)
            break;
        if (finishing) {
            // The writer had ended before this read, so this end is the file's
            // end. The sums count only for the file that is at path now.
            struct stat now {};
            if (::lstat(path.constData(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == st.st_dev
                && now.st_ino == st.st_ino && now.st_size == offset && st.st_size == offset) {
                ContentSums sums;
                sums.bytes = offset;
                sums.sum = static_cast<int32_t>(total & 0xFF);
                if (digest)
                    sums.sha256 = sha.result();
                if (!digest || !sums.sha256.isEmpty())
                    result = std::move(sums);
            }
            return Outcome::Done;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, pause, [&] { return quit_ || job_ != job || finishing_; });
        pause = std::min<std::chrono::milliseconds>(pause * 2, kLongestPause);
    }
    // The file could not be followed: no sums, once the caller asks for them.
    return awaitFinish(job) ? Outcome::Done : Outcome::Dropped;
}

}  // namespace veltoweb
