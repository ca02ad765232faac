#include "files/FileWrite.h"

#include "Log.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace veltoweb {

namespace {

// Writes bytes, counting in written what reached the file. Returns 0 or errno.
int writeCounting(int fd, const QByteArray &bytes, qsizetype &written)
{
    written = 0;
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;  // a file that takes nothing more is full
        p += n;
        left -= n;
        written += n;
    }
    return 0;
}

}  // namespace

int WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    return writeCounting(fd, bytes, written);
}

int AppendRecords(int fd, const QList<QByteArray> &records)
{
    QByteArray all;
    std::vector<qsizetype> ends;  // where each record ends inside all
    for (const QByteArray &r : records) {
        all += r;
        ends.push_back(all.size());
    }
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    qsizetype written = 0;
    const int err = writeCounting(fd, all, written);
    if (err == 0)
        return 0;
    qsizetype keep = 0;
    for (const qsizetype end : ends)
        if (end <= written)
            keep = end;
    // Cut only what this call wrote: the size shows nobody else appended meanwhile.
    struct stat after {};
    if (written > keep && sized && ::fstat(fd, &after) == 0 && after.st_size == before.st_size + written)
        if (::ftruncate(fd, before.st_size + keep) != 0)
            qCWarning(lcFiles, "a record cut short cannot be taken back (%s): the file ends with a part of it",
                      strerror(errno));
    return err;
}

}  // namespace veltoweb
