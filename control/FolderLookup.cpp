#include "FolderLookup.h"

#include <QFile>
#include <QFileInfo>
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

QString EntryName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

LookupResult Missing(int err)
{
    // A missing entry or a missing folder on the way yield nothing; anything
    // else means the path could not be examined.
    if (err == ENOENT || err == ENOTDIR)
        return {LookupKind::Nothing, QString()};
    return {LookupKind::Error, QString()};
}

}  // namespace

LookupResult LookUpFolder(const QString &path)
{
    struct stat st {};
    const int err = StatPath(path, st);
    if (err != 0)
        return Missing(err);
    return {LookupKind::Name, EntryName(path)};
}

LookupResult LookUpPlainFile(const QString &path)
{
    struct stat st {};
    const int err = StatPath(path, st);
    if (err != 0)
        return Missing(err);
    if (!S_ISREG(st.st_mode))
        return {LookupKind::Nothing, QString()};
    return {LookupKind::Name, EntryName(path)};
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
