// The per-user settings store: application "Velto", group "Parametri", as an
// INI file $XDG_CONFIG_HOME/Velto.ini (default ~/.config/Velto.ini).
#pragma once

#include <QString>

namespace veltoweb {

namespace SettingKey {
inline const char *const StatusFilePath = "StatusFilePath";
inline const char *const DownloadPath = "DownloadPath";
inline const char *const PredefSite = "PredefSite";
inline const char *const RequireDigest = "RequireDigest";  // flag: every update must carry sha256= digests
}  // namespace SettingKey

// The value of a key of group "Parametri"; "" when missing or unreadable.
QString ReadSetting(const char *key);
// A flag of group "Parametri": true for "true", "1" or "yes" (letter case
// ignored, blanks around allowed); false for anything else and when missing.
bool ReadFlagSetting(const char *key);
// Stores a value under a key of group "Parametri"; failures are ignored.
void WriteSetting(const char *key, const QString &value);
// Full path of the INI file in use (XDG_CONFIG_HOME is read on every call).
QString SettingsFilePath();

}  // namespace veltoweb
