// The terminal form of the progress window: figures on standard error, Ctrl-C
// as the "Stop !" button, and the wait on the completion event with poll().
#pragma once

#include "download/DownloadModel.h"

#include <QStringList>

#include <chrono>

namespace veltoweb {

class DownloadTtyView : public ProgressView {
public:
    explicit DownloadTtyView(DownloadModel &model);

    // ProgressView
    void setLabel(ProgressLabel label, const QString &text) override;
    void setCaption(const QString &caption) override;
    int frameWidth(ProgressBar bar) const override;
    void setBarWidth(ProgressBar bar, int twips) override;
    void setBusyPointer(bool busy) override;
    // poll() on eventFd, wakeFd and the terminal input: Signalled when eventFd
    // was signalled (consumed), else on wakeFd (consumed), input, Ctrl-C or
    // time-out. Unread input is never taken.
    WaitResult waitForEvents(int eventFd, int wakeFd, int ms) override;
    // Draws what changed; a Ctrl-C seen since the last call acts as "Stop !".
    void processMessages() override;

    // The run is over: the last figures, and the end of the output.
    void finish();

    // The lines shown on a terminal of that many columns (caption, run figures
    // and bar, file figures and bar), none longer than columns - 1: a caption
    // keeps its whole text, its value going to the next line when both do not fit.
    QStringList screenLines(int columns) const;

private:
    WaitResult wait(int eventFd, int wakeFd, int ms);
    void flush();
    void printFileStart();
    void printFileEnd();
    void writePending();

    void startFile(const QString &descr);

    DownloadModel &model_;
    const bool inPlace_;          // a terminal: figures redrawn in place
    bool dirty_ = false;
    int drawnLines_ = 0;
    unsigned long lastWrite_ = 0;  // tty::WriteCount() after the last block drawn
    bool fileStartPending_ = false;
    bool fileOpen_ = false;       // a file's start line was printed, its end line not yet
    QString pending_;             // lines of the file log not yet written (one write per file)
    bool inputArmed_ = true;      // false while unread input waits for the next prompt
    bool lastSignalled_ = false;  // the last wait was ended by the event
    bool pumpDue_ = true;         // the host's events are processed at the next processMessages
    std::chrono::steady_clock::time_point lastPump_{};
    static constexpr std::chrono::milliseconds kPumpInterval{50};
};

// Ctrl-C while a run is shown: a SIGINT handler that only raises a flag,
// installed for the lifetime of this object (the previous one is restored).
class StopOnInterrupt {
public:
    StopOnInterrupt();
    ~StopOnInterrupt();
    StopOnInterrupt(const StopOnInterrupt &) = delete;
    StopOnInterrupt &operator=(const StopOnInterrupt &) = delete;
    // True (once) when Ctrl-C was pressed since the last call.
    static bool takeInterrupt();
    // True when Ctrl-C was pressed and not yet taken.
    static bool pending();
};

}  // namespace veltoweb
