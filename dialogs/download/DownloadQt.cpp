// Placeholder until this window is built.
#include "Windows.h"

namespace veltoweb {

void ShowDownloadQt(ProgressHandler &) {}

}  // namespace veltoweb
