// The update session behind DownloadUpdates.
#pragma once

#include "SessionState.h"
#include "Ui.h"

namespace veltoweb {

// Runs a whole update session on the state (uList/sList already copied),
// asking the user through ui. Throws VeltoWebError for failures that travel
// to the host.
void RunSession(SessionState &s, Ui &ui);

}  // namespace veltoweb
