// Placeholder until this window is built.
#include "Windows.h"

namespace veltoweb {

void ShowStatFileTty(Ui &, const QString &, int) {}

}  // namespace veltoweb
