/*
 * Makes files of a folder, and the folder's own entries, durable on disk, returning 0 or the errno
 * of the first failure. Up to kFlushEachMax names are fsynced one by one and then the folder
 * itself; more names are flushed with a single syncfs over the folder's whole file system.
 */
#include "Durability.h"

#include "Formats.h"
#include "FolderFiles.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace veltoweb {

namespace {

int syncFd(int fd, bool wholeFileSystem)
{
    int rc;
    // An interrupted sync is retried, so EINTR is never returned.
    do {
        rc = wholeFileSystem ? ::syncfs(fd) : ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

// Flushes one file of the folder; a missing file is nothing to flush.
int flushFile(const QString &path)
{
    int fd = -1;
    if (const int err = OpenFolderFile(path, FolderFileMode::Read, fd))
        return err == ENOENT ? 0 : err;
    const int err = syncFd(fd, false);
    ::close(fd);
    return err;
}

}  // namespace

int FlushFilesAndFolder(const QString &folder, const QStringList &names)
{
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return errno;
    int err = 0;
    if (names.size() > kFlushEachMax) {
        err = syncFd(dirFd, true);  // the folder's entries with everything else
    } else {
        for (const QString &name : names)
            if (!err)
                err = flushFile(JoinPath(folder, name));
        // The folder is synced last so that the names of the files just flushed are kept too. It
        // is skipped once any file has failed.
        if (!err)
            err = syncFd(dirFd, false);
    }
    ::close(dirFd);
    return err;
}

}  // namespace veltoweb
