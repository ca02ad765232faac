#include "EventFd.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace veltoweb {

EventFd::EventFd()
{
    fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ < 0)
        error_ = errno;
}

EventFd::~EventFd()
{
    release();
}

void EventFd::reset()
{
    if (fd_ < 0)
        return;
    // In counter mode one read empties the counter; loop anyway so an
    // interrupted read cannot leave a signal behind.
    uint64_t value = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, &value, sizeof value);
        if (n == static_cast<ssize_t>(sizeof value))
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        break;  // EAGAIN: empty
    }
}

void EventFd::release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace veltoweb
