#include "Checksum.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace veltoweb {

namespace {

constexpr size_t kBlock = 16384;

// A full block: the constant trip count lets the compiler vectorise the sum
// even at -O2. Each lane adds at most 16384 * 255, far below 2^32.
uint32_t sumFullBlock(const unsigned char (&buf)[kBlock])
{
    uint32_t block = 0;
    for (size_t i = 0; i < kBlock; ++i)
        block += buf[i];
    return block;
}

uint32_t sumBytes(const unsigned char *buf, ssize_t n)
{
    uint32_t block = 0;
    for (ssize_t i = 0; i < n; ++i)
        block += buf[i];
    return block;
}

}  // namespace

int32_t FileChecksum(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    alignas(64) unsigned char buf[kBlock];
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
        sum += n == static_cast<ssize_t>(sizeof buf) ? sumFullBlock(buf) : sumBytes(buf, n);
    }
    ::close(fd);
    return static_cast<int32_t>(sum & 0xFF);
}

}  // namespace veltoweb
