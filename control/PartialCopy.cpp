/*
 * Keeps a small record for each partly fetched copy: the server's validator, the URL, and
 * optionally the copy's size and modification time. The record lives in an extended attribute on
 * the copy, or in a per-user cache file named by device and inode when the file system has no
 * attributes. RecordAnswer stores validator and URL after an open, NoteCopyEnd adds size and time
 * to a record already there, and RecordShortCopy writes everything at once. FindResumePoint
 * accepts a record only against the copy's present state, and DropResumeRecord clears both stores.
 */
#include "PartialCopy.h"

#include "FolderFiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace veltoweb {

namespace {

const char *const kAttribute = "user.veltoweb.resume";
const QByteArray kHeader = QByteArrayLiteral("veltoweb-resume 1");
// The longest record accepted; readCache reads one byte more so that a longer cache file shows
// itself and is refused.
constexpr int kMaxRecord = 1024;
constexpr int kMaxText = 255;  // what the engine takes as a validator or a URL

struct Record {
    QByteArray validator;
    QByteArray url;
    bool noted = false;  // the copy's size and time below are known
    int64_t size = 0;
    int64_t mtimeSec = 0;
    int64_t mtimeNsec = 0;
};

enum class Store { None, Attribute, Cache };

// A descriptor closed on every path.
class Fd {
public:
    // The open's result is not kept: callers test get() or stat() instead.
    explicit Fd(const QString &path) { (void)OpenFolderFile(path, FolderFileMode::Read, fd_); }
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    bool stat(struct stat &st) const { return fd_ >= 0 && ::fstat(fd_, &st) == 0; }

private:
    int fd_ = -1;
};

// A field must be 1 to 255 bytes with no control byte, so no newline can enter it and split the
// record's lines.
bool plainText(const QByteArray &t)
{
    if (t.isEmpty() || t.size() > kMaxText)
        return false;
    for (char c : t)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

QByteArray encode(const Record &r)
{
    // Validator "v1", URL "u", size 1000 noted at 12 s 5 ns give the lines: header, v1, u, "1000
    // 12 5", each ending in a newline.
    QByteArray out = kHeader + '\n' + r.validator + '\n' + r.url + '\n';
    if (r.noted)
        out += QByteArray::number(static_cast<qlonglong>(r.size)) + ' '
               + QByteArray::number(static_cast<qlonglong>(r.mtimeSec)) + ' '
               + QByteArray::number(static_cast<qlonglong>(r.mtimeNsec));
    else
        out += '-';
    return out + '\n';
}

// The record in bytes, checked field by field: anything unexpected is no record.
bool decode(const QByteArray &bytes, Record &r)
{
    const QList<QByteArray> lines = bytes.split('\n');
    // The closing newline makes split yield four lines plus an empty fifth; any other shape is
    // refused.
    if (lines.size() != 5 || lines[0] != kHeader || !lines[4].isEmpty())
        return false;
    r.validator = lines[1];
    r.url = lines[2];
    if (!plainText(r.validator) || !plainText(r.url))
        return false;
    if (lines[3] == "-") {
        r.noted = false;
        return true;
    }
    const QList<QByteArray> n = lines[3].split(' ');
    if (n.size() != 3)
        return false;
    bool ok[3] = {};
    r.size = n[0].toLongLong(&ok[0]);
    r.mtimeSec = n[1].toLongLong(&ok[1]);
    r.mtimeNsec = n[2].toLongLong(&ok[2]);
    // A number that does not parse, or a negative size, makes the record void.
    r.noted = ok[0] && ok[1] && ok[2] && r.size >= 0;
    return r.noted;
}

QString cacheFolder()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/veltoweb/partial");
}

// The cache file of the copy: named by its device and inode.
QString cacheFile(const struct stat &st)
{
    // For example, device 0x803 and inode 1234 give the name 803-4d2.
    return cacheFolder() + QStringLiteral("/%1-%2")
                               .arg(static_cast<qulonglong>(st.st_dev), 0, 16)
                               .arg(static_cast<qulonglong>(st.st_ino), 0, 16);
}

bool readCache(const struct stat &st, Record &r)
{
    const Fd f(cacheFile(st));
    if (f.get() < 0)
        return false;
    char buf[kMaxRecord + 1];
    ssize_t n;
    do {
        n = ::read(f.get(), buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    // A read of kMaxRecord + 1 bytes means the file is longer than any record, so it is refused.
    return n > 0 && n <= kMaxRecord && decode(QByteArray(buf, static_cast<int>(n)), r);
}

bool writeCache(const struct stat &st, const Record &r)
{
    const QString folder = cacheFolder();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSaveFile writes a temporary file and renames it on commit, so a reader never meets half a
    // record.
    QSaveFile out(cacheFile(st));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(encode(r));
    return out.commit();
}

// The copy's record and where it was found.
Store readRecord(const Fd &copy, const struct stat &st, Record &r)
{
    char buf[kMaxRecord];
    const ssize_t n = ::fgetxattr(copy.get(), kAttribute, buf, sizeof buf);
    // A present but malformed attribute ends the search; only a missing or unreadable attribute,
    // including one longer than the buffer, sends the lookup to the cache.
    if (n > 0)
        return decode(QByteArray(buf, static_cast<int>(n)), r) ? Store::Attribute : Store::None;
    return readCache(st, r) ? Store::Cache : Store::None;
}

// Both stores are cleared, whichever held the record; a failure such as nothing there to remove is
// ignored.
void removeRecord(const Fd &copy, const struct stat &st)
{
    (void)::fremovexattr(copy.get(), kAttribute);
    (void)::unlink(QFile::encodeName(cacheFile(st)).constData());
}

void writeRecord(const Fd &copy, const struct stat &st, const Record &r)
{
    const QByteArray bytes = encode(r);
    if (::fsetxattr(copy.get(), kAttribute, bytes.constData(), static_cast<size_t>(bytes.size()), 0) == 0)
        return;
    // Only a file system without attributes falls back to the cache; any other failure clears the
    // old record instead.
    const bool noAttributes = errno == ENOTSUP;  // EOPNOTSUPP on Linux: the same value
    if (noAttributes && writeCache(st, r))
        return;
    removeRecord(copy, st);  // an older record must not outlive the bytes it spoke of
}

}  // namespace

ResumePoint FindResumePoint(const QString &path, const QList<QByteArray> &urls, int64_t listedSize)
{
    try {
        const Fd copy(path);
        struct stat st {};
        // With a listed size of 1000, a copy of 1000 bytes or more leaves nothing to fetch, and an
        // empty copy leaves nothing to continue.
        if (!copy.stat(st) || st.st_size <= 0 || st.st_size >= listedSize)
            return {};
        Record r;
        const Store store = readRecord(copy, st, r);
        if (store == Store::None || !urls.contains(r.url))
            return {};
        // The cache's record outlives the copy (an inode number is used again):
        // only the copy it noted is continued.
        if (store == Store::Cache && !r.noted)
            return {};
        // A noted size or time that differs, even by a nanosecond, means the copy changed after it
        // was noted.
        if (r.noted
            && (r.size != st.st_size || r.mtimeSec != st.st_mtim.tv_sec || r.mtimeNsec != st.st_mtim.tv_nsec))
            return {};
        return {static_cast<int64_t>(st.st_size), r.validator};
    } catch (...) {
        return {};
    }
}

void RecordAnswer(const QString &path, const QByteArray &url, const QByteArray &validator)
{
    try {
        const Fd copy(path);
        struct stat st {};
        if (!copy.stat(st))
            return;
        Record r;
        r.validator = validator;
        r.url = url;
        // This record carries no size or time, so a cache copy of it is refused by FindResumePoint
        // until NoteCopyEnd adds them.
        if (plainText(validator) && plainText(url))
            writeRecord(copy, st, r);
        else
            removeRecord(copy, st);
    } catch (...) {
    }
}

namespace {

void noteCopy(Record &r, const struct stat &st)
{
    r.noted = true;
    r.size = st.st_size;
    r.mtimeSec = st.st_mtim.tv_sec;
    r.mtimeNsec = st.st_mtim.tv_nsec;
}

}  // namespace

void NoteCopyEnd(const QString &path)
{
    try {
        const Fd copy(path);
        struct stat st {};
        Record r;
        // Only an existing record is updated, so RecordAnswer or RecordShortCopy must have written
        // one first.
        if (!copy.stat(st) || readRecord(copy, st, r) == Store::None)
            return;
        noteCopy(r, st);
        writeRecord(copy, st, r);
    } catch (...) {
    }
}

void RecordShortCopy(const QString &path, const QByteArray &url, const QByteArray &validator, int64_t listedSize)
{
    try {
        const Fd copy(path);
        struct stat st {};
        // The bounds match FindResumePoint's, so no record is written for a copy it would refuse.
        if (!copy.stat(st) || st.st_size <= 0 || st.st_size >= listedSize)
            return;  // nothing kept, or nothing missing: no copy to continue
        Record r;
        r.validator = validator;
        r.url = url;
        noteCopy(r, st);
        if (plainText(validator) && plainText(url))
            writeRecord(copy, st, r);
        else
            removeRecord(copy, st);
    } catch (...) {
    }
}

void DropResumeRecord(const QString &path)
{
    try {
        const Fd copy(path);
        struct stat st {};
        if (copy.stat(st))
            removeRecord(copy, st);
    } catch (...) {
    }
}

}  // namespace veltoweb
