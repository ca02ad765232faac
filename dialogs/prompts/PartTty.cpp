// Placeholder until this window is built.
#include "Windows.h"

namespace veltoweb {

void ShowPartTty(SessionState &s, Ui &, const QString &) { s.dialogChoice = 2; }

}  // namespace veltoweb
