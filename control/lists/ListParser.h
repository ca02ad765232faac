// The two lists DownloadUpdates receives: the update list and the site list.
#pragma once

#include "SessionState.h"

namespace veltoweb {

// uList -> updates, files (with the digests of the entries' sha256= words). Throws VeltoWebError 5 (malformed text;
// an unsafe file name, update name, folder, tag or description, a control
// character among them, C1 included; one file name, letter case ignored,
// listed twice with another size, checksum or digest; a malformed or glued
// sha256= word; none while requireDigest is set) or 6 (overflow).
void ParseUpdateList(SessionState &s);
// sList -> sites (from the first, curSite) and the low-speed values.
// Throws VeltoWebError 5 (unsafe site name) or 6 (overflow).
void ParseSiteList(SessionState &s);
// True when url can be fetched from: an http or https address with a host.
bool IsUsableSiteUrl(const QString &url);
// Throws VeltoWebError 5 when no site of the parsed site list is usable
// (a list without "#@&", a bare URL, only addresses without http/https).
void RequireUsableSite(const SessionState &s);

}  // namespace veltoweb
