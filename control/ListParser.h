// The two lists DownloadUpdates receives: the update list and the site list.
#pragma once

#include "SessionState.h"

namespace veltoweb {

// uList -> updates, files, updateCount, fileIndex, curUpdate.
// Throws VeltoWebError 5 (malformed text; an unsafe file name, update name,
// folder, tag or description) or 6 (overflow).
void ParseUpdateList(SessionState &s);
// sList -> sites, siteCount, curSite and the low-speed values.
// Throws VeltoWebError 5 (unsafe site name) or 6 (overflow).
void ParseSiteList(SessionState &s);

}  // namespace veltoweb
