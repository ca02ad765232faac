// Placeholder until this window is built.
#include "Windows.h"

namespace veltoweb {

void ShowStatFileQt(Ui &, const QString &, int) {}

}  // namespace veltoweb
