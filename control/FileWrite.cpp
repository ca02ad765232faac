/*
 * Pushes a whole byte block through write(2) in a loop, resuming after short writes; an empty
 * block returns 0 without any write.
 */
#include "FileWrite.h"

#include <cerrno>
#include <unistd.h>

namespace veltoweb {

int WriteAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        left -= n;
    }
    return 0;
}

}  // namespace veltoweb
