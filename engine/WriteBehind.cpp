#include "WriteBehind.h"

#include "SignalsBlocked.h"

#include <cerrno>
#include <new>
#include <system_error>
#include <unistd.h>

namespace veltowebeng {

WriteBehind::~WriteBehind()
{
    (void)finish();
}

void WriteBehind::request(int fd)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (thread_.joinable()) {
        if (fd != fd_)
            return;  // another file: finish() was not called for the first; its flush stays the caller's
        wanted_ = true;
        lock.unlock();
        wake_.notify_one();
        return;
    }
    fd_ = fd;
    wanted_ = true;
    quit_ = false;
    error_ = 0;
    const SignalsBlocked blocked;
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error &) {
        wanted_ = false;  // no thread: the caller's flush at the end does it all
    }
}

int WriteBehind::finish()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable())
            return 0;
        wanted_ = false;
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
    const std::lock_guard<std::mutex> lock(mutex_);
    fd_ = -1;
    return error_;
}

void WriteBehind::forgetInChild()
{
    // The parent's thread object is left as it is (destroying a joinable one
    // would end the process); the child starts afresh.
    new (&thread_) std::thread;
    new (&mutex_) std::mutex;
    new (&wake_) std::condition_variable;
    fd_ = -1;
    wanted_ = false;
    quit_ = false;
    error_ = 0;
}

void WriteBehind::loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return wanted_ || quit_; });
        if (!wanted_)
            return;
        wanted_ = false;
        const int fd = fd_;
        lock.unlock();
        int rc;
        do {
            rc = ::fdatasync(fd);
        } while (rc != 0 && errno == EINTR);
        const int err = rc == 0 ? 0 : errno;
        lock.lock();
        if (err != 0 && error_ == 0)
            error_ = err;
    }
}

}  // namespace veltowebeng
