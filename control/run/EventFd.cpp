#include "run/EventFd.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace veltoweb {

EventFd::EventFd() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (!fd_.valid())
        error_ = errno;
}

EventFd::~EventFd() = default;

void EventFd::reset()
{
    if (!fd_.valid())
        return;
    // In counter mode one read empties the counter; loop anyway so an
    // interrupted read cannot leave a signal behind.
    uint64_t value = 0;
    for (;;) {
        const ssize_t n = ::read(fd_.get(), &value, sizeof value);
        if (n == static_cast<ssize_t>(sizeof value))
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        break;  // EAGAIN: empty
    }
}

void EventFd::release()
{
    (void)fd_.reset();  // the event is gone either way
}

}  // namespace veltoweb
