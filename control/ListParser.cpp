/*
 * Both list parsers take the session state and return without reading or changing it.
 */
#include "ListParser.h"

namespace veltoweb {

void ParseUpdateList(SessionState &) {}
void ParseSiteList(SessionState &) {}

}  // namespace veltoweb
