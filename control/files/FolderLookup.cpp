#include "files/FolderLookup.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace veltoweb {

namespace {

// stat() of the path: 0 and st filled, or the errno. A NUL inside the name
// cannot be passed to the system at all and counts as a malformed name.
int StatPath(const QString &path, struct stat &st)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return EINVAL;
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) == 0)
        return 0;
    return errno;
}

LookupKind Missing(int err)
{
    // A missing entry or a missing folder on the way yield nothing; anything
    // else means the path could not be examined.
    return err == ENOENT || err == ENOTDIR ? LookupKind::Nothing : LookupKind::Error;
}

}  // namespace

LookupKind LookUpFolder(const QString &path)
{
    struct stat st {};
    const int err = StatPath(path, st);
    return err != 0 ? Missing(err) : LookupKind::Name;
}

LookupKind LookUpPlainFile(const QString &path)
{
    struct stat st {};
    const int err = StatPath(path, st);
    if (err != 0)
        return Missing(err);
    return S_ISREG(st.st_mode) ? LookupKind::Name : LookupKind::Nothing;
}

int CreateFolderLevel(const QString &path)
{
    if (path.contains(QChar(0)))
        return EINVAL;
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0777) == 0)
        return 0;
    return errno;
}

}  // namespace veltoweb
