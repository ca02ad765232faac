// The partial-download journal part.log in the download folder.
#pragma once

#include "SessionState.h"

namespace veltoweb {

// Reads part.log and marks updates (state 1) and their received files (state 2). Never throws.
void LoadJournal(SessionState &s);
// Updates the journal rows from the final states and rewrites part.log
// (atomically) when something changed: a row of an incomplete update gains
// its files received now and loses those whose download or check failed or
// was cut short in this session. Never throws.
void SaveJournal(SessionState &s);

}  // namespace veltoweb
