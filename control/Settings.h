// The per-user settings store: application "Velto", group "Parametri", as an
// INI file $XDG_CONFIG_HOME/Velto.ini (default ~/.config/Velto.ini).
#pragma once

#include <QString>
#include <cstdint>
#include <QStringList>

namespace veltoweb {

namespace SettingKey {
inline const char *const StatusFilePath = "StatusFilePath";
inline const char *const DownloadPath = "DownloadPath";
inline const char *const PredefSite = "PredefSite";
// Whether a partial copy is continued where it stopped (default on).
inline const char *const Resume = "Resume";
inline const char *const RequireDigest = "RequireDigest";  // flag: every update must carry sha256= digests
inline const char *const ListKeys = "ListKeys";                  // the update list's signing keys, comma separated
inline const char *const RequireSignature = "RequireSignature";  // flag: every update list must be signed
inline const char *const MaxRate = "MaxRate";  // the session's receive-rate cap, bytes per second; 0 none
inline const char *const Parallel = "Parallel";  // transfers a download run keeps in flight; 1 one at a time
}  // namespace SettingKey

// The value of a key of group "Parametri"; "" when missing or unreadable.
QString ReadSetting(const char *key);
// A flag of group "Parametri": true for "true", "1" or "yes", false for
// "false", "0" or "no" (letter case ignored, blanks around allowed);
// byDefault when missing or anything else.
bool ReadFlagSetting(const char *key, bool byDefault = false);
// A list of group "Parametri": the items of a value separated by commas
// (read as a list, or as one text cut at its commas), each trimmed, the
// empty ones dropped; empty when missing or unreadable.
QStringList ReadListSetting(const char *key);
// A count of group "Parametri": a whole decimal number from 0 up (blanks
// around allowed); 0 when missing or anything else (a sign, a fraction, a
// unit, a number past 64 bits).
int64_t ReadCountSetting(const char *key);
// Stores a value under a key of group "Parametri"; a failure is logged (veltoweb.settings), not raised.
void WriteSetting(const char *key, const QString &value);
// Full path of the INI file in use (XDG_CONFIG_HOME is read on every call).
QString SettingsFilePath();

}  // namespace veltoweb
