// The update session behind DownloadUpdates.
#pragma once

#include "SessionState.h"

namespace veltoweb {

// Runs a whole update session on the state (uList/sList already copied).
// Throws VeltoWebError for failures that travel to the host.
void RunSession(SessionState &s);

}  // namespace veltoweb
