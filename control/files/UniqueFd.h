// The one holder of a raw file descriptor in the library: closed when the
// holder goes, movable, never copied.
#pragma once

#include <unistd.h>

namespace veltoweb {

class UniqueFd {
public:
    UniqueFd() = default;
    // Holds fd (a negative one holds nothing).
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    // The descriptor, -1 when none is held.
    int get() const noexcept { return fd_; }
    // True while a descriptor is held.
    bool valid() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up without closing it; -1 when none was held.
    int release() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (if any) and holds fd instead. Returns 0, or
    // -1 with errno set when the close failed.
    int reset(int fd = -1) noexcept
    {
        const int old = fd_;
        fd_ = fd;
        return old >= 0 ? ::close(old) : 0;
    }

private:
    int fd_ = -1;
};

}  // namespace veltoweb
