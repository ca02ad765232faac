// The download run of one update, performed inside the progress window.
#pragma once

#include "SessionState.h"
#include "Ui.h"

namespace veltoweb {

// The progress window's handler: run() performs the run of update curUpdate
// on its first activation; stopClicked() asks "Interruzione dello scaricamento ?".
class DownloadRun : public ProgressHandler {
public:
    explicit DownloadRun(SessionState &s) : s_(s) {}
    void run(ProgressView &view) override;
    void stopClicked() override;

private:
    SessionState &s_;
};

}  // namespace veltoweb
