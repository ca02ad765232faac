// The worker thread: opens a URL, or streams the open URL's body into the
// local file, then signals the caller's eventfd once per job.
#include "EngineState.h"
#include "SignalsBlocked.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <unistd.h>

namespace veltowebeng {

namespace {

// The code a transfer failed with, or 0. A stop and the body limit are ends
// the caller asked for, not failures.
int32_t transferFailure(const EngineState &s)
{
    if (s.failure != 0)
        return s.failure;
    if (s.stopped || s.overLimit)
        return 0;
    if (s.finished && s.result != CURLE_OK)
        return kTransferBase + static_cast<int32_t>(s.result);
    return 0;
}

// The end of a transfer: the file closed and the outcome published. The code
// is stored before the flag, which is released: whoever sees the flag (with
// acquire) sees the code.
void endTransfer(EngineState &s)
{
    if (const int err = closeFile(s))
        fail(s, err);
    if (const int32_t code = transferFailure(s)) {
        setLastError(code);
        s.errorFlag.store(-1, std::memory_order_release);
    }
}

// Runs the transfer to its end: the body complete, a failure (a failed write
// to the file included), a stop request, the body limit, or nothing received
// for kIdleTimeout. Between waits of at most kWaitSliceMs the stop request is
// looked at, so a dead connection cannot hold the worker.
void transfer(EngineState &s)
{
    resumeWhenDue(s);
    for (;;) {
        if (ended(s))
            break;
        driveOnce(s);
        if (ended(s))
            break;
        if (s.stopFlag.load(std::memory_order_relaxed) != 0) {
            s.stopped = true;
            break;
        }
        if (!s.rateHeld && idleTooLong(s)) {  // a chunk held for the cap is no silence
            fail(s, kTransferBase + CURLE_OPERATION_TIMEDOUT);
            break;
        }
        // Nothing waits in the stage while the network is slow.
        if (const int err = flushStage(s)) {
            fail(s, err);
            break;
        }
        waitSlice(s);
        resumeWhenDue(s);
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
        return false;  // unknown: the worker takes the usual road
    return length >= 0 && static_cast<curl_off_t>(s.pausedLen) == length;
}

// A child process inherits the record but not the thread: it starts its own
// worker at its first job. (Only the forking thread lives on in the child,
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
    s.writeBehind.forgetInChild();
}

}  // namespace

void signalEvent(int fd)
{
    const uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}


void *workerMain(void *engine)
{
    EngineState &s = *static_cast<EngineState *>(engine);
    std::unique_lock<std::mutex> lock(s.endMutex);
    for (;;) {
        s.startCv.wait(lock, [&s] { return s.jobPending || s.workerQuit; });
        if (s.workerQuit)
            break;
        s.jobPending = false;
        const Job job = s.job;
        lock.unlock();
        if (job == Job::Open) {
            runOpening(s);
        } else {
            transfer(s);
            endTransfer(s);
        }
        // The signal comes before the end is published: once the caller may
        // see the worker ended (and release the eventfd), nothing touches it.
        // It is sent under the lock, so a caller woken by it that asks for the
        // end (VeltoWebFinishOpenUrl) finds it published rather than waiting
        // for it: a small file costs one hand-over fewer.
        lock.lock();
        signalEvent(s.doneEvent);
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
    if (!ended(s) && !s.rateHeld)
        driveOnce(s);
    if (!ended(s))
        return false;
    endTransfer(s);
    signalEvent(s.doneEvent);
    return true;
}

int startJob(EngineState &s, Job job)
{
    std::unique_lock<std::mutex> lock(s.endMutex);
    if (!s.workerStarted) {
        static const int forkHandler = pthread_atfork(nullptr, nullptr, &forgetWorkerInChild);
        (void)forkHandler;
        s.workerQuit = false;
        int err;
        {
            const SignalsBlocked blocked;
            err = pthread_create(&s.worker, nullptr, &workerMain, &s);
        }
        if (err != 0)
            return err;
        s.workerStarted = true;
    }
    s.job = job;
    s.workerRunning = true;
    s.jobPending = true;
    // Woken after the lock is released, the worker does not wait for it again.
    lock.unlock();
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
            // Should the wake-up fail, the worker sees the stop at the end of its slice.
            if (s.multi)
                (void)curl_multi_wakeup(s.multi);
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
    // the objects it waits on. (libcurl's handles are released earlier, by the
    // exit handler VeltoWebInit registers.)
    endWorker(*this);
}

}  // namespace veltowebeng
