// Flushing a file to the disk a step behind its writer, on a thread of its
// own. The caller flushes each verified file before handing it off; where a
// flush costs what is still unflushed (a disk's write cache, a virtual disk
// whose host holds the writes), that wait would grow with the file. Behind
// the writer, it is left only the last step.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace veltowebeng {

// A flush behind the writer is asked for each time this much more was written.
// (A test build takes a smaller step, so small files show it.)
#ifndef VELTOWEBENG_FLUSH_BEHIND_STEP
#define VELTOWEBENG_FLUSH_BEHIND_STEP (32 * 1024 * 1024)
#endif
constexpr size_t kFlushBehindStep = VELTOWEBENG_FLUSH_BEHIND_STEP;

class WriteBehind {
public:
    WriteBehind() = default;
    // Ends a thread still running, as finish() does.
    ~WriteBehind();
    WriteBehind(const WriteBehind &) = delete;
    WriteBehind &operator=(const WriteBehind &) = delete;

    // Asks for what fd holds so far to reach the disk (fdatasync) behind the
    // caller; requests made while a flush runs make one more after it. The
    // first request for a file starts the thread; should it not start, nothing
    // is flushed behind and the caller's own flush does it all. fd must stay
    // open until finish().
    void request(int fd);
    // Waits for a flush under way (one only asked for is dropped: the caller
    // flushes the whole file next) and ends the thread. Returns 0, or the
    // errno of the first flush that failed since the first request: the
    // file's bytes may not be on the disk, and that failure is now no longer
    // reported to a later flush of the file.
    int finish();
    // In a child process after fork(): forgets the parent's thread, which
    // is not the child's to join.
    void forgetInChild();

private:
    void loop();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Under mutex_:
    int fd_ = -1;           // the file the running thread flushes
    bool wanted_ = false;   // a flush is asked for and has not started
    bool quit_ = false;     // the thread is to end after the flush under way
    int error_ = 0;         // the first failed flush's errno
};

}  // namespace veltowebeng
