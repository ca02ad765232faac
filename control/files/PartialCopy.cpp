/*
 * Keeps, for a partial copy in the download folder, a small text record of the answer its bytes
 * came from, and decides from that record where a later transfer may continue. Each public call
 * opens the copy through Fd, which gives both a descriptor and its fstat. The record is read from
 * or written to the copy's extended attribute first, and falls back to a per-user cache file named
 * by device and inode only when the file system has no user attributes (ENOTSUP). encode and
 * decode are the only translators between Record and bytes, so both stores hold the same format. A
 * record whose write fails is removed, so no earlier record is left in its place.
 */
#include "files/PartialCopy.h"

#include "text/EngineText.h"
#include "files/FileWrite.h"
#include "files/FolderFiles.h"
#include "Log.h"
#include "files/UniqueFd.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace veltoweb {

namespace {

const char *const kAttribute = "user.veltoweb.resume";
const QByteArray kHeader = QByteArrayLiteral("veltoweb-resume 1");
// Upper bound of an encoded record in bytes, both for the attribute buffer and for the cache file;
// a cache file larger than this is refused by reading one byte past it.
constexpr int kMaxRecord = 1024;
constexpr int kMaxText = 255;  // what the engine takes as a validator or a URL

// validator and url pass plainText before a record is written or accepted, so neither holds a
// newline and the encoding stays at five lines.
struct Record {
    QByteArray validator;
    QByteArray url;
    bool noted = false;  // the copy's size and time below are known
    int64_t size = 0;
    int64_t mtimeSec = 0;
    int64_t mtimeNsec = 0;
};

enum class Store { None, Attribute, Cache };

// A descriptor of the copy, only for its size and attributes, with the
// copy's fstat taken as it opened; closed on every path.
class Fd {
public:
    // The open error is kept so absent() can tell an empty path (ENOENT) from a copy that exists
    // but cannot be opened; stat() reports false whenever no descriptor was obtained.
    explicit Fd(const QString &path)
    {
        int fd = -1;
        error_ = OpenFolderFile(path, FolderFileMode::Inspect, fd, &st_);
        fd_.reset(fd);
    }
    int get() const { return fd_.get(); }
    bool stat(struct stat &st) const
    {
        st = st_;
        return fd_.valid();
    }
    // Nothing at all was at the path.
    bool absent() const { return error_ == ENOENT; }

private:
    UniqueFd fd_;
    struct stat st_ {};
    int error_ = 0;
};

// Accepts 1 to 255 bytes with no control character and no DEL; refusing bytes below 0x20 keeps
// '\n' out, which decode would otherwise split into extra lines.
bool plainText(const QByteArray &t)
{
    if (t.isEmpty() || t.size() > kMaxText)
        return false;
    for (char c : t)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

// The URL as a record keeps it: without the user information of its
// authority ("user:password@"), so no secret of a site lies in a record.
QByteArray withoutUserInfo(const QByteArray &url)
{
    return WithoutUserInfo(QString::fromLatin1(url)).toLatin1();  // code-page bytes kept as they are
}

QByteArray encode(const Record &r)
{
    // Header, validator, URL, then either "size sec nsec" or "-" when nothing is noted, each line
    // ended by a newline.
    QByteArray out = kHeader + '\n' + r.validator + '\n' + withoutUserInfo(r.url) + '\n';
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
    // The final newline makes the last piece empty: "veltoweb-resume 1\nV\nU\n-\n" splits into
    // five pieces with the fifth empty, so a missing or extra line fails the count.
    const QList<QByteArray> lines = bytes.split('\n');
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
    // A number that does not parse, or a negative size, invalidates the whole record rather than
    // leaving it unnoted.
    r.noted = ok[0] && ok[1] && ok[2] && r.size >= 0;
    return r.noted;
}

// The cache folder $XDG_CACHE_HOME/veltoweb/partial, opened as a descriptor.
// It is used only when both of its last two folders are real folders (no
// symbolic link) owned by this user; they are created 0700 and kept so.
class CacheFolder {
public:
    explicit CacheFolder(bool create)
    {
        // An empty or relative XDG_CACHE_HOME is replaced by ~/.cache.
        QString base = qEnvironmentVariable("XDG_CACHE_HOME");
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            base = QDir::homePath() + QStringLiteral("/.cache");
        if (create && !QDir().mkpath(base)) {
            qCWarning(lcFiles, "%s cannot be created: no resume record in the cache", qPrintable(base));
            return;
        }
        // A failure is logged only when creating, or when the base exists but cannot be opened; a
        // missing cache on a read is ordinary.
        UniqueFd fd(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid() && (create || errno != ENOENT))
            qCWarning(lcFiles, "%s cannot be opened (%s): no resume record in the cache", qPrintable(base),
                      strerror(errno));
        // ownFolder runs while the parent is still held, and reset closes the parent only after
        // the child is open; once a level fails, fd stays -1 and every later level is skipped.
        for (const char *name : {"veltoweb", "partial"})
            fd.reset(fd.valid() ? ownFolder(fd.get(), name, create) : -1);
        fd_ = std::move(fd);
    }
    int get() const { return fd_.get(); }

private:
    // The folder name under parent when it is this user's own, else -1.
    static int ownFolder(int parent, const char *name, bool create)
    {
        if (create && ::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
            qCWarning(lcFiles, "cache folder %s cannot be created (%s): no resume record in the cache", name,
                      strerror(errno));
            return -1;
        }
        // O_NOFOLLOW makes openat fail on a symbolic link; the fstat then refuses anything that is
        // not a folder or is not owned by the effective user.
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
            if (fd >= 0 || create || errno != ENOENT)
                qCWarning(lcFiles, "cache folder %s refused (%s): no resume record in the cache", name,
                          fd < 0 ? strerror(errno) : "not a folder of this user");
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        // Group and other permission bits are cleared; a failed fchmod is logged, but the folder
        // is still used.
        if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
            qCWarning(lcFiles, "cache folder %s cannot be made private (%s)", name, strerror(errno));
        return fd;
    }

    UniqueFd fd_;
};

// The cache file's name of the copy: its device and inode.
QByteArray cacheName(const struct stat &st)
{
    // Device and inode in hexadecimal: device 0x803 and inode 0x1a2b give "803-1a2b".
    return QStringLiteral("%1-%2")
        .arg(static_cast<qulonglong>(st.st_dev), 0, 16)
        .arg(static_cast<qulonglong>(st.st_ino), 0, 16)
        .toLatin1();
}

bool readCache(const struct stat &st, Record &r)
{
    const CacheFolder folder(false);
    if (folder.get() < 0)
        return false;
    const QByteArray name = cacheName(st);
    // O_NONBLOCK keeps the open of a FIFO under the record's name from waiting; such an entry then
    // fails the S_ISREG check.
    const int fd = ::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            qCWarning(lcFiles, "resume record %s cannot be opened (%s)", name.constData(), strerror(errno));
        return false;
    }
    struct stat own {};
    // One byte more than kMaxRecord, so a read that fills the buffer shows the file is larger than
    // any record.
    char buf[kMaxRecord + 1];
    ssize_t n = -1;
    // For anything but a plain file of this user, n stays -1 and the lookup ends in the warning
    // below.
    if (::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) && own.st_uid == ::geteuid()) {
        do {
            n = ::read(fd, buf, sizeof buf);
        } while (n < 0 && errno == EINTR);
    }
    ::close(fd);
    if (n > 0 && n <= kMaxRecord && decode(QByteArray(buf, static_cast<int>(n)), r))
        return true;
    qCWarning(lcFiles, "resume record %s cannot be read or is not one: the copy is not continued", name.constData());
    return false;
}

// Writes the record to a new file (0600) and renames it over the copy's name.
bool writeCache(const struct stat &st, const Record &r)
{
    const CacheFolder folder(true);
    if (folder.get() < 0)
        return false;
    const QByteArray name = cacheName(st);
    // The process id keeps concurrent writers of the same record apart; a leftover file of the
    // same name is removed first because O_EXCL would refuse it.
    const QByteArray temp = name + '.' + QByteArray::number(::getpid()) + ".tmp";
    if (::unlinkat(folder.get(), temp.constData(), 0) != 0 && errno != ENOENT)
        qCWarning(lcFiles, "stale resume record %s cannot be removed (%s)", temp.constData(), strerror(errno));
    const int fd = ::openat(folder.get(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcFiles, "resume record %s cannot be created (%s)", temp.constData(), strerror(errno));
        return false;
    }
    const int written = WriteAll(fd, encode(r));
    const int closed = ::close(fd) == 0 ? 0 : errno;
    // WriteAll's error takes precedence over close's, and the rename runs only when both
    // succeeded, so a reader sees the earlier record or the complete new one.
    int err = written ? written : closed;
    if (!err && ::renameat(folder.get(), temp.constData(), folder.get(), name.constData()) != 0)
        err = errno;
    if (err) {
        qCWarning(lcFiles, "resume record %s cannot be written (%s)", name.constData(), strerror(err));
        if (::unlinkat(folder.get(), temp.constData(), 0) != 0)
            qCWarning(lcFiles, "resume record %s cannot be removed (%s)", temp.constData(), strerror(errno));
        return false;
    }
    return true;
}

void removeCache(const struct stat &st)
{
    const CacheFolder folder(false);
    if (folder.get() >= 0 && ::unlinkat(folder.get(), cacheName(st).constData(), 0) != 0 && errno != ENOENT)
        qCWarning(lcFiles, "resume record %s cannot be removed (%s)", cacheName(st).constData(), strerror(errno));
}

// The copy's record and where it was found.
Store readRecord(const Fd &copy, const struct stat &st, Record &r)
{
    char buf[kMaxRecord];
    // An attribute larger than buf fails with ERANGE, which is logged, and then the cache is
    // tried.
    const ssize_t n = ::fgetxattr(copy.get(), kAttribute, buf, sizeof buf);
    if (n > 0) {
        // A readable but malformed attribute ends the lookup without trying the cache.
        if (decode(QByteArray(buf, static_cast<int>(n)), r))
            return Store::Attribute;
        qCWarning(lcFiles, "the resume record of a copy is not one: the copy is not continued");
        return Store::None;
    }
    // ENODATA (no attribute) and ENOTSUP (no user attributes here) lead on to the cache without a
    // warning.
    if (n < 0 && errno != ENODATA && errno != ENOTSUP)
        qCWarning(lcFiles, "the resume record of a copy cannot be read (%s)", strerror(errno));
    return readCache(st, r) ? Store::Cache : Store::None;
}

void removeRecord(const Fd &copy, const struct stat &st)
{
    // Both stores are cleared whichever one held the record, so a cache file cannot resurface
    // after the attribute is dropped.
    if (::fremovexattr(copy.get(), kAttribute) != 0 && errno != ENODATA && errno != ENOTSUP)
        qCWarning(lcFiles, "the resume record of a copy cannot be removed (%s)", strerror(errno));
    removeCache(st);
}

void writeRecord(const Fd &copy, const struct stat &st, const Record &r)
{
    const QByteArray bytes = encode(r);
    if (::fsetxattr(copy.get(), kAttribute, bytes.constData(), static_cast<size_t>(bytes.size()), 0) == 0)
        return;
    const int err = errno;
    const bool noAttributes = err == ENOTSUP;  // EOPNOTSUPP on Linux: the same value
    // Only a file system without user attributes falls back to the cache; a failed cache write
    // also ends in removal.
    if (noAttributes && writeCache(st, r))
        return;
    if (!noAttributes)
        qCWarning(lcFiles, "the resume record of a copy cannot be written (%s): the copy is not continued",
                  strerror(err));
    removeRecord(copy, st);  // an older record must not outlive the bytes it spoke of
}

}  // namespace

ResumePoint FindResumePoint(const QString &path, const QList<QByteArray> &urls, int64_t listedSize)
{
    try {
        const Fd copy(path);
        struct stat st {};
        if (!copy.stat(st)) {
            ResumePoint none;
            // noCopy is set only for ENOENT; a copy that exists but cannot be opened gives a plain
            // offset 0.
            none.noCopy = copy.absent();
            return none;
        }
        // An empty copy has nothing to keep, and a copy of listedSize or more has nothing missing:
        // with listedSize 1000, only sizes 1 to 999 go on.
        if (st.st_size <= 0 || st.st_size >= listedSize)
            return {};
        Record r;
        const Store store = readRecord(copy, st, r);
        if (store == Store::None)
            return {};
        bool named = false;
        // Both sides are stripped of user information, so a site URL with credentials still
        // matches the record's URL, which is kept without them.
        for (const QByteArray &url : urls)
            named = named || withoutUserInfo(url) == withoutUserInfo(r.url);
        if (!named)
            return {};
        // The cache's record outlives the copy (an inode number is used again):
        // only the copy it noted is continued.
        if (store == Store::Cache && !r.noted)
            return {};
        // A noted record must match the size and the nanosecond modification time exactly; any
        // write since the note prevents the resume.
        if (r.noted
            && (r.size != st.st_size || r.mtimeSec != st.st_mtim.tv_sec || r.mtimeNsec != st.st_mtim.tv_nsec))
            return {};
        // A 400-byte copy of a 1000-byte file resumes at offset 400 with the recorded validator.
        return {static_cast<int64_t>(st.st_size), r.validator};
    } catch (const std::bad_alloc &) {
        qCWarning(lcFiles, "%s: no resume point (out of memory)", qPrintable(path));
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
        // noted stays false here, so a record that reaches the cache from this call alone is
        // refused by FindResumePoint until a note is added.
        if (plainText(validator) && plainText(url))
            writeRecord(copy, st, r);
        else
            removeRecord(copy, st);
    } catch (const std::bad_alloc &) {
        qCWarning(lcFiles, "%s: the answer cannot be recorded (out of memory)", qPrintable(path));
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
        if (!copy.stat(st) || readRecord(copy, st, r) == Store::None)
            return;
        noteCopy(r, st);
        // Written back through writeRecord, which tries the attribute first whichever store the
        // record came from.
        writeRecord(copy, st, r);
    } catch (const std::bad_alloc &) {
        qCWarning(lcFiles, "%s: the copy's end cannot be noted (out of memory)", qPrintable(path));
    }
}

void RecordShortCopy(const QString &path, const QByteArray &url, const QByteArray &validator, int64_t listedSize)
{
    try {
        const Fd copy(path);
        struct stat st {};
        // The same size range that FindResumePoint accepts, so a record is written only for a copy
        // it could continue.
        if (!copy.stat(st) || st.st_size <= 0 || st.st_size >= listedSize)
            return;  // nothing kept, or nothing missing: no copy to continue
        Record r;
        r.validator = validator;
        r.url = url;
        // Noted before the single write, so the record is usable from the cache store as well.
        noteCopy(r, st);
        if (plainText(validator) && plainText(url))
            writeRecord(copy, st, r);
        else
            removeRecord(copy, st);
    } catch (const std::bad_alloc &) {
        qCWarning(lcFiles, "%s: the short copy cannot be recorded (out of memory)", qPrintable(path));
    }
}

void DropResumeRecord(const QString &path)
{
    try {
        const Fd copy(path);
        struct stat st {};
        if (copy.stat(st))
            removeRecord(copy, st);
    } catch (const std::bad_alloc &) {
        qCWarning(lcFiles, "%s: the resume record cannot be removed (out of memory)", qPrintable(path));
    }
}

}  // namespace veltoweb
