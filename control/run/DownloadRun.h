// The download run of one update, performed inside the progress window.
#pragma once

#include "SessionState.h"
#include "Ui.h"

namespace veltoweb {

// The task the session performs in the progress window: the run of the
// update at index update of s.updates, asking the user through ui (retry,
// low speed, stop).
class DownloadRun : public ProgressTask {
public:
    DownloadRun(SessionState &s, int update, Ui &ui) : s_(s), update_(update), ui_(ui) {}
    // Performs the run, drawing into view. Throws what the engine binding or
    // a window throws; every other failure is handled inside the run.
    void perform(ProgressView &view) override;
    // Asks "Interruzione dello scaricamento ?"; Yes asks the run to stop.
    void stopPressed() override;
    // The index in the session's updates of the update this run fetches.
    int update() const { return update_; }

private:
    SessionState &s_;
    const int update_;
    Ui &ui_;
};

}  // namespace veltoweb
