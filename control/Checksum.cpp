#include "Checksum.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace veltoweb {

int32_t FileChecksum(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    alignas(64) unsigned char buf[16384];
    // Wide accumulators: a block of 16384 bytes sums to at most 16384*255,
    // which fits easily; reduce modulo 256 at the end (the same result).
    uint32_t sum = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return -1;
        }
        if (n == 0)
            break;
        uint32_t block = 0;
        for (ssize_t i = 0; i < n; ++i)
            block += buf[i];
        sum += block;
    }
    ::close(fd);
    return static_cast<int32_t>(sum & 0xFF);
}

}  // namespace veltoweb
