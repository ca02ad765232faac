#include "files/FolderFiles.h"

#include "Log.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltoweb {

int OpenFolderFile(const QString &path, FolderFileMode mode, int &fd, struct stat *stOut)
{
    fd = -1;
    // O_NOFOLLOW: a link at the last component fails with ELOOP instead of
    // leading outside the folder. O_NONBLOCK: a FIFO opens (or fails) at once.
    // No O_TRUNC: a file is emptied only once it is known to be ours.
    int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    switch (mode) {
    case FolderFileMode::Read:
    case FolderFileMode::Inspect: flags |= O_RDONLY; break;
    case FolderFileMode::Append: flags |= O_WRONLY | O_APPEND | O_CREAT; break;
    case FolderFileMode::Empty: flags |= O_WRONLY | O_CREAT; break;
    }
    int f;
    do {
        f = ::open(QFile::encodeName(path).constData(), flags, 0666);
    } while (f < 0 && errno == EINTR);
    if (f < 0)
        return errno;

    struct stat st {};
    int err = 0;
    // Each failing call leaves its own errno: the same body, other causes.
    // NOLINTBEGIN(bugprone-branch-clone)
    if (::fstat(f, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!S_ISREG(st.st_mode))
        err = kNotPlainFile;
    else if (mode != FolderFileMode::Read && st.st_nlink != 1)
        err = kLinkedFile;
    // F_SETFL takes only the status flags (here O_APPEND and O_NONBLOCK) of
    // what it is given: the flags opened with, less O_NONBLOCK, need no F_GETFL.
    else if (mode != FolderFileMode::Inspect && ::fcntl(f, F_SETFL, flags & ~O_NONBLOCK) != 0)
        err = errno;
    else if (mode == FolderFileMode::Empty && ::ftruncate(f, 0) != 0)
        err = errno;
    // NOLINTEND(bugprone-branch-clone)
    if (err != 0) {
        ::close(f);
        return err;
    }
    fd = f;
    if (stOut)
        *stOut = st;
    return 0;
}

const char *FolderFileErrorText(int err)
{
    switch (err) {
    case ELOOP: return "a symbolic link";
    case kNotPlainFile: return "not a plain file";
    case kLinkedFile: return "a file with several names";
    default: return std::strerror(err);
    }
}

bool IsPlainFileOrAbsent(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

FolderLock::FolderLock(const QString &folder)
    : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (!fd_.valid()) {
        const int err = errno;
        qCWarning(lcSession, "%s cannot be opened to lock it (%s): no lock held", qPrintable(folder), strerror(err));
        return;
    }
    int r;
    do {
        r = ::flock(fd_.get(), LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int err = errno;
        heldElsewhere_ = err == EWOULDBLOCK;
        if (!heldElsewhere_)
            qCWarning(lcSession, "%s cannot be locked (%s): no lock held", qPrintable(folder), strerror(err));
        fd_.reset();
    }
}

// Closing the descriptor (fd_) releases the lock.
FolderLock::~FolderLock() = default;

}  // namespace veltoweb
