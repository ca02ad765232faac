#include "run/RunTransfer.h"

#include "Log.h"

#include <cstdint>
#include <exception>
#include <unistd.h>

namespace veltoweb {

namespace {

// Takes the event's signal when it is already there, without waiting: one
// read of the non-blocking event.
bool takeSignal(int fd)
{
    uint64_t value = 0;
    return ::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

}  // namespace

RunTransfer::~RunTransfer()
{
    if (!open_)
        return;
    // Unwinding: no window input is processed here, only the engine asked
    // until its worker has ended (each call waits for it a little), a bounded
    // number of times. A worker that never ends keeps the event: it is left
    // open, so a late signal cannot land in a descriptor reused meanwhile.
    try {
        for (int tries = 0; tries < kCloseTries; ++tries) {
            if (engine_.closeUrl() != -1)
                return;
        }
        qCWarning(lcRun, "the engine's transfer did not close after %d tries: its event is left open", kCloseTries);
    } catch (const std::exception &e) {
        // A destructor: a failure leaving it would end the process.
        qCWarning(lcRun, "closing the engine's transfer failed (%s): its event is left open", e.what());
    }
    event_.abandon();
}

RunTransfer::Opening RunTransfer::open(ProgressView &view, const QByteArray &url, const QByteArray &localPath,
                                       const std::function<bool()> &stopped, int32_t &errorValue)
{
    view.setBusyPointer(true);
    const Opening opening = openAndWait(view, url, localPath, stopped, errorValue);
    view.setBusyPointer(false);
    if (opening == Opening::Stopped)
        close(view);
    return opening;
}

RunTransfer::Opening RunTransfer::openAndWait(ProgressView &view, const QByteArray &url, const QByteArray &localPath,
                                              const std::function<bool()> &stopped, int32_t &errorValue)
{
    if (!event_.valid()) {
        errorValue = event_.error();  // no event to hand over: nothing can start
        return Opening::Failed;
    }
    event_.reset();
    if (engine_.startOpenUrl(url, localPath, event_.fd()) != 0) {
        errorValue = engine_.getLastError();
        return Opening::Failed;
    }
    open_ = true;
    if (!takeSignal(event_.fd())) {
        for (;;) {
            const WaitResult waitResult = view.waitForEventOrInput(event_.fd(), 500);
            view.processMessages();  // the stop button and the host's cancel act here
            if (stopped())
                return Opening::Stopped;
            if (waitResult == WaitResult::Signalled)
                break;
        }
    }
    if (engine_.finishOpenUrl() != 0) {
        open_ = false;  // a failed opening leaves nothing open
        errorValue = engine_.getLastError();
        return Opening::Failed;
    }
    return Opening::Open;
}

int32_t RunTransfer::start(int32_t &errorValue)
{
    // No reset here: the opening's signal was taken by its wait, and any older
    // one went with the reset before the opening (one read takes them all).
    const int32_t started = engine_.readFile(event_.fd());
    if (started != 0)
        errorValue = engine_.getLastError();
    return started;
}

void RunTransfer::close(ProgressView &view)
{
    if (!open_)
        return;
    while (engine_.closeUrl() == -1)
        view.processMessages();
    open_ = false;
}

}  // namespace veltoweb
