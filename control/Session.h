// The update session behind DownloadUpdates.
#pragma once

#include "ControlState.h"
#include "SessionState.h"
#include "Ui.h"

namespace veltoweb {

// Runs a whole update session in s (a new session holding the two lists) for
// the control c: fills c's folders where missing, takes its codes for the
// history, and keeps in c what a later session carries over. While it runs,
// c.running points at s. Asks the user through ui. Throws VeltoWebError for
// failures that travel to the host.
void RunSession(ControlState &c, SessionState &s, Ui &ui);

}  // namespace veltoweb
