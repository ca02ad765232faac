// The installer hand-off files ELENCO.VRT and LISTA in the download folder.
#pragma once

#include "SessionState.h"
#include "Ui.h"

namespace veltoweb {

// Flushes the files of the update at index update and the folder to the disk, then
// appends its P/T files to ELENCO.VRT (53-character records) and LISTA
// (names). On a flush failure (nothing appended, the ELENCO.VRT message) or
// a write failure shows the message through ui,
// puts the interruption text in front of resultText and sets abortOnError.
// Throws only what the message box throws.
void WriteHandoffFiles(SessionState &s, int update, Ui &ui);

}  // namespace veltoweb
