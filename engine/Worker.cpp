// The worker thread: streams the open URL's body into the local file, then
// closes the file and signals the caller's eventfd once.
#include "EngineState.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <new>
#include <unistd.h>

namespace veltowebeng {

namespace {

void signalEvent(int fd)
{
    const uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Runs the transfer to its end: the body complete, a failure, a stop request,
// or nothing received for kIdleTimeout. Between waits of at most kWaitSliceMs
// the stop request is looked at, so a dead connection cannot hold the worker.
// Hands over the chunk that arrived with the headers (it is written now).
void resume(EngineState &s)
{
    if (s.paused) {
        s.paused = false;
        curl_easy_pause(s.easy, CURLPAUSE_CONT);
    }
}

// The end of a transfer: its outcome published, the file closed, the event signalled.
void endTransfer(EngineState &s)
{
    if (!s.stopped && s.finished && s.result != CURLE_OK) {
        setLastError(kTransferBase + static_cast<int32_t>(s.result));
        s.errorFlag.store(-1, std::memory_order_relaxed);
    }
    closeFile(s);
    signalEvent(s.doneEvent);
}

void transfer(EngineState &s)
{
    resume(s);
    for (;;) {
        if (s.stopped || s.finished)
            break;
        driveOnce(s);
        if (s.stopped || s.finished)
            break;
        if (s.stopFlag.load(std::memory_order_relaxed) != 0) {
            s.stopped = true;
            break;
        }
        if (idleTooLong(s)) {
            s.finished = true;
            s.result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // Nothing waits in the stage while the network is slow.
        flushStage(s);
        waitSlice(s);
    }
}

// The whole body is here: the transfer already ended, or the chunk waiting in
// libcurl is as long as the announced body.
bool wholeBodyInHand(EngineState &s)
{
    if (s.finished)
        return true;
    if (!s.paused)
        return false;
    curl_off_t length = -1;
    if (curl_easy_getinfo(s.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return false;
    return length >= 0 && static_cast<curl_off_t>(s.pausedLen) == length;
}

// A child process inherits the record but not the thread: it starts its own
// worker at its first transfer. (Only the forking thread lives on in the child,
// so the synchronisation objects are made anew.)
void forgetWorkerInChild()
{
    EngineState &s = state();
    new (&s.endMutex) std::mutex;
    new (&s.endCv) std::condition_variable;
    new (&s.startCv) std::condition_variable;
    s.workerStarted = false;
    s.workerRunning = false;
    s.jobPending = false;
    s.workerQuit = false;
}

}  // namespace

void *workerMain(void *)
{
    EngineState &s = state();
    std::unique_lock<std::mutex> lock(s.endMutex);
    for (;;) {
        s.startCv.wait(lock, [&s] { return s.jobPending || s.workerQuit; });
        if (s.workerQuit)
            break;
        s.jobPending = false;
        lock.unlock();
        transfer(s);
        // The signal comes before the end is published: once the caller may
        // see the worker ended (and release the eventfd), nothing touches it.
        endTransfer(s);
        lock.lock();
        s.workerRunning = false;
        s.endCv.notify_all();
    }
    return nullptr;
}

bool finishInHand(EngineState &s)
{
    // A small file costs no hand-over to the worker and back. Nothing here
    // waits: libcurl only passes on what it holds and notes the end.
    if (!wholeBodyInHand(s))
        return false;
    resume(s);
    if (!s.finished && !s.stopped)
        driveOnce(s);
    if (!s.finished && !s.stopped)
        return false;
    endTransfer(s);
    return true;
}

int startTransfer(EngineState &s)
{
    std::lock_guard<std::mutex> lock(s.endMutex);
    if (!s.workerStarted) {
        static const int forkHandler = pthread_atfork(nullptr, nullptr, &forgetWorkerInChild);
        (void)forkHandler;
        s.workerQuit = false;
        // The worker takes no process signals (Ctrl-C and the like belong to the
        // caller's thread): it starts with every blockable signal blocked.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        const int err = pthread_create(&s.worker, nullptr, &workerMain, nullptr);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (err != 0)
            return err;
        s.workerStarted = true;
    }
    s.workerRunning = true;
    s.jobPending = true;
    s.startCv.notify_one();
    return 0;
}

void endWorker(EngineState &s)
{
    if (!s.workerStarted)
        return;
    {
        std::unique_lock<std::mutex> lock(s.endMutex);
        if (s.workerRunning) {
            s.stopFlag.store(1, std::memory_order_relaxed);
            if (s.multi)
                curl_multi_wakeup(s.multi);
            s.endCv.wait(lock, [&s] { return !s.workerRunning; });
        }
        s.workerQuit = true;
        s.startCv.notify_one();
    }
    pthread_join(s.worker, nullptr);
    s.workerStarted = false;
    s.workerExitCode = 0;
}

EngineState::~EngineState()
{
    // A host that leaves without VeltoWebEnd: the idle worker must not outlive
    // the objects it waits on.
    endWorker(*this);
}

}  // namespace veltowebeng
