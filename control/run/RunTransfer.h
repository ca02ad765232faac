// The engine's side of one attempt of a download run: the opening, which runs
// on the engine's worker while the window keeps processing input and a stop is
// honoured; the start of the transfer; and its close.
#pragma once

#include "Engine.h"
#include "run/EventFd.h"
#include "Ui.h"

#include <QByteArray>
#include <cstdint>
#include <functional>

namespace veltoweb {

// An opening or transfer left open when the run ends (a start that failed and
// was given up, an exception out of a window) is closed when this object goes.
// It is declared after the run's EventFd, so it goes first: the engine's
// worker never outlives the event it signals.
class RunTransfer {
public:
    // The most closeUrl calls the destructor makes (the library engine waits
    // up to 100 ms in each: about a minute) before it gives a worker up.
    static constexpr int kCloseTries = 600;

    RunTransfer(Engine &engine, EventFd &event) : engine_(engine), event_(event) {}
    ~RunTransfer();
    RunTransfer(const RunTransfer &) = delete;
    RunTransfer &operator=(const RunTransfer &) = delete;

    enum class Opening { Open, Failed, Stopped };
    // Opens url into localPath with the busy pointer on, waiting for the engine
    // while processing the window's input; stopped() is asked after each wake-up.
    // Open: the URL is open and the file created. Failed: errorValue holds the
    // code, nothing is open. Stopped: the opening was closed.
    Opening open(ProgressView &view, const QByteArray &url, const QByteArray &localPath,
                 const std::function<bool()> &stopped, int32_t &errorValue);
    // Starts the transfer of the open URL: 0, or -1 with errorValue holding the code.
    int32_t start(int32_t &errorValue);
    // Closes what is open: closeUrl until it answers other than -1, processing
    // the window's input after each -1. Nothing is called when nothing is open.
    void close(ProgressView &view);
    // Whether an opening or a transfer of the run's own holds the engine.
    bool busy() const { return open_; }

private:
    Opening openAndWait(ProgressView &view, const QByteArray &url, const QByteArray &localPath,
                        const std::function<bool()> &stopped, int32_t &errorValue);

    Engine &engine_;
    EventFd &event_;
    bool open_ = false;  // an opening or transfer may hold the engine and the event
};

}  // namespace veltoweb
