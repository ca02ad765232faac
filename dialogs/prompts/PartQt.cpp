// Placeholder until this window is built.
#include "Windows.h"

namespace veltoweb {

void ShowPartQt(SessionState &s, Ui &, const QString &) { s.dialogChoice = 2; }

}  // namespace veltoweb
