// The completion event a download run hands to the engine: a Linux eventfd
// (counter mode, non-blocking, close-on-exec). The engine's worker writes it
// once when a transfer ends; the progress window's wait reads it.
#pragma once

#include "files/UniqueFd.h"

namespace veltoweb {

class EventFd {
public:
    // Creates the event, unsignalled. On failure valid() is false and error() holds errno.
    EventFd();
    ~EventFd();
    EventFd(const EventFd &) = delete;
    EventFd &operator=(const EventFd &) = delete;

    // True while the event exists.
    bool valid() const { return fd_.valid(); }
    // The descriptor to pass to the engine and to wait on; -1 when invalid.
    int fd() const { return fd_.get(); }
    // errno of a failed creation, 0 otherwise.
    int error() const { return error_; }
    // Drops any pending signal (reads until the counter is empty). No effect when invalid.
    void reset();
    // Closes the descriptor; later calls do nothing.
    void release();
    // Forgets the descriptor without closing it, for a worker that could not be
    // stopped and may still write it; later calls do nothing.
    void abandon() { (void)fd_.release(); }

private:
    UniqueFd fd_;
    int error_ = 0;
};

}  // namespace veltoweb
