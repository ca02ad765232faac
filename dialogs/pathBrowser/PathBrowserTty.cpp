// Placeholder until this window is built.
#include "Windows.h"

namespace veltoweb {

void ShowPathBrowserTty(Ui &, int, QString &) {}

}  // namespace veltoweb
