// Placeholder until this window is built.
#include "Windows.h"

namespace veltoweb {

void ShowPathBrowserQt(Ui &, int, QString &) {}

}  // namespace veltoweb
