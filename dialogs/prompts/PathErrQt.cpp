// Placeholder until this window is built.
#include "Windows.h"

namespace veltoweb {

void ShowPathErrQt(SessionState &s, Ui &) { s.dialogChoice = 2; }

}  // namespace veltoweb
