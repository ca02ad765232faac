/*
 * Loading and saving a session's journal: both calls here leave the state untouched.
 */
#include "Journal.h"

namespace veltoweb {

void LoadJournal(SessionState &) {}
void SaveJournal(SessionState &) {}

}  // namespace veltoweb
