// The two lists DownloadUpdates receives: the update list and the site list.
#pragma once

#include "SessionState.h"

namespace veltoweb {

// uList -> updates, files (with the digests of the entries' sha256= words),
// updateCount, fileIndex, curUpdate. Throws VeltoWebError 5 (malformed text;
// an unsafe file name, update name, folder, tag or description, a control
// character among them, C1 included; one file name, letter case ignored,
// listed twice with another size, checksum or digest; a malformed or glued
// sha256= word; none while requireDigest is set) or 6 (overflow).
void ParseUpdateList(SessionState &s);
// sList -> sites, siteCount, curSite and the low-speed values.
// Throws VeltoWebError 5 (unsafe site name) or 6 (overflow).
void ParseSiteList(SessionState &s);

}  // namespace veltoweb
