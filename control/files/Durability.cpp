#include "files/Durability.h"

#include "text/Formats.h"
#include "files/FolderFiles.h"
#include "Log.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace veltoweb {

namespace {

int syncFd(int fd, bool wholeFileSystem)
{
    int rc;
    do {
        rc = wholeFileSystem ? ::syncfs(fd) : ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

// Flushes one file of the folder. A name that is missing or not a plain file
// of the folder (a link, a FIFO) holds nothing of the session's to flush: the
// steps that write or read it deal with it as they always do.
int flushFile(const QString &path)
{
    int fd = -1;
    if (const int err = OpenFolderFile(path, FolderFileMode::Read, fd)) {
        qCDebug(lcFiles, "%s not flushed: it cannot be opened as a plain file (error %d)", qPrintable(path), err);
        return 0;
    }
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
        if (!err)
            err = syncFd(dirFd, false);
    }
    ::close(dirFd);
    return err;
}

}  // namespace veltoweb
