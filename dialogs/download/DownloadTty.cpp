// Placeholder until this window is built.
#include "Windows.h"

namespace veltoweb {

void ShowDownloadTty(ProgressHandler &) {}

}  // namespace veltoweb
