/*
 * Decides whether a downloaded copy matches its FileEntry. attemptOpened hands a file with a
 * digest, or a large file with a checksum, to the follower while the engine writes it. verify runs
 * once the transfer has ended: it measures the copy and, when the size is right, contentMatches
 * uses the follower's sums or else reads the open descriptor once. Because finish looks for a
 * follow of the same path, attemptOpened must come before verify. CopyOnDiskMatches checks a copy
 * left by an earlier run without the follower.
 */
#include "files/ContentCheck.h"

#include "files/Checksum.h"
#include "files/FileDigest.h"
#include "files/FolderFiles.h"
#include "Log.h"

#include <QFile>

#include <new>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace veltoweb {

namespace {

// The size of a regular file, -1 for anything else (a symbolic link is not followed).
int64_t PlainFileSize(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace

void ContentCheck::attemptOpened(const FileEntry &f, const QString &path)
{
    const bool digest = !f.digest.isEmpty();
    // A checksum of -1 means f gives none. For example, no digest, a checksum of 17 and a size of
    // 500 KiB is below kFollowChecksumFrom, so the file is only summed afresh in verify.
    if (!digest && (f.checksum == -1 || f.size < kFollowChecksumFrom))
        return;
    try {
        follower_.follow(path, digest);
    } catch (const std::system_error &e) {
        // No thread: verify() reads the file afresh.
        qCWarning(lcRun, "%s is not read while it is written (%s): it is read afresh once complete",
                  qPrintable(path), e.what());
    } catch (const std::bad_alloc &) {
        qCWarning(lcRun, "%s is not read while it is written (out of memory): it is read afresh once complete",
                  qPrintable(path));
    }
}

ContentCheck::Verdict ContentCheck::verify(const FileEntry &f, const QString &path)
{
    Verdict v;
    if (f.digest.isEmpty() && f.checksum == -1) {
        // Nothing to read: the size alone.
        v.size = PlainFileSize(path);
        v.content = v.size == f.size;
        return v;
    }
    int fd = -1;
    struct stat st {};
    // A file that cannot be opened is measured all the same (a link is not followed).
    const bool opened = OpenFolderFile(path, FolderFileMode::Read, fd, &st) == 0;
    // When the open fails, lstat still reports a plain file's size, so the verdict's size stays
    // meaningful. fd stays -1, and only the follower's sums can then confirm the content.
    v.size = opened ? static_cast<int64_t>(st.st_size) : PlainFileSize(path);
    if (v.size == f.size)
        v.content = contentMatches(f, path, fd);
    if (opened)
        ::close(fd);
    return v;
}

bool ContentCheck::contentMatches(const FileEntry &f, const QString &path, int fd)
{
    try {
        // finish is called before any branch because it ends the follow of path either way. It
        // gives nothing when no follow of path is under way or its sums do not hold.
        std::optional<ContentSums> sums = follower_.finish(path);
        if (f.digest.isEmpty()) {
            if (sums)
                return sums->sum == f.checksum;
            int64_t bytes = 0;
            // fd of -1 means the file was not opened, so with no follower sums this is a mismatch.
            return fd >= 0 && FileChecksum(fd, bytes) == f.checksum;
        }
        if (!sums && fd >= 0)
            sums = ReadContentSums(fd);
        // A checksum of -1 is not compared. A digest that could not be computed is empty and never
        // equals f's.
        return sums && (f.checksum == -1 || sums->sum == f.checksum) && sums->sha256 == f.digest;
    } catch (const std::system_error &e) {
        qCWarning(lcRun, "%s cannot be checked (%s): taken as not matching", qPrintable(path), e.what());
        return false;
    } catch (const std::bad_alloc &) {
        qCWarning(lcRun, "%s cannot be checked (out of memory): taken as not matching", qPrintable(path));
        return false;
    }
}

bool CopyOnDiskMatches(const FileEntry &f, const QString &path)
{
    int fd = -1;
    if (OpenFolderFile(path, FolderFileMode::Read, fd) != 0)
        return false;
    struct stat st {};
    // The sizes are compared in 64 bits on both sides.
    bool same = ::fstat(fd, &st) == 0 && static_cast<int64_t>(st.st_size) == static_cast<int64_t>(f.size);
    // The bytes read are counted too: a copy changed after the fstat fails.
    if (same && !f.digest.isEmpty()) {
        const std::optional<ContentSums> sums = ReadContentSums(fd);
        same = sums && sums->bytes == f.size && (f.checksum == -1 || sums->sum == f.checksum)
               && sums->sha256 == f.digest;
    } else if (same && f.checksum != -1) {
        int64_t bytes = 0;
        // Checking bytes against f.size catches a copy that shrank or grew after the fstat.
        same = FileChecksum(fd, bytes) == f.checksum && bytes == f.size;
    }
    ::close(fd);
    return same;
}

}  // namespace veltoweb
