#include "Handoff.h"

namespace veltoweb {

void WriteHandoffFiles(SessionState &) {}

}  // namespace veltoweb
