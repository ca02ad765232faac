// SIGTERM during a download taken as the stop button answered "Sì": the run
// ends as for a stop (partial copies kept, the report and the result written)
// and the program exits as after a stop, so a service manager gets a clean end.
#pragma once

class VeltoWebCtrl;
class QSocketNotifier;
class QTimer;

// Installed for its lifetime (the previous SIGTERM disposition is restored).
// The handler only writes to a pipe; the control is asked to stop whenever Qt
// input is processed (the windows' wait, the terminal form's), and again
// every 200 ms until the session is over, since a run drops a stop asked for
// before it began. Once it came, later prompts answer themselves: standard
// input reads as ended, and a window's box with one button is answered.
class StopOnTerminate {
public:
    explicit StopOnTerminate(VeltoWebCtrl &ctrl);
    ~StopOnTerminate();
    StopOnTerminate(const StopOnTerminate &) = delete;
    StopOnTerminate &operator=(const StopOnTerminate &) = delete;

    // True once SIGTERM arrived (seen by the pipe's reader or still in the pipe).
    bool received() const;

private:
    void take();

    VeltoWebCtrl &ctrl_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *again_ = nullptr;
    bool received_ = false;
};
