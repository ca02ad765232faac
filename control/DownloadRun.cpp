/*
 * Both of the progress window's handler calls return without doing anything.
 */
#include "DownloadRun.h"

namespace veltoweb {

void DownloadRun::run(ProgressView &) {}
void DownloadRun::stopClicked() {}

}  // namespace veltoweb
