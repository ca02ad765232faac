// The highest serial of the signed update lists accepted under each signing
// key, kept in the user's state folder so a replayed older list is refused:
// $XDG_STATE_HOME/veltoweb/list-serials (default ~/.local/state/...), one
// line "<public key in base64> <serial>" per key.
#pragma once

#include <QString>

#include <optional>

namespace veltoweb {

// The control's state folder: $XDG_STATE_HOME/veltoweb, or
// ~/.local/state/veltoweb when the variable is unset, empty or relative. Never throws.
QString StateFolder();

// The highest serial recorded under the key in folder; nullopt when none is
// (no file, or a file that cannot be read: logged). Never throws.
std::optional<quint64> RecordedSerial(const QString &folder, const QString &publicKey);

// Records serial under the key unless the folder holds an equal or higher
// one: the file is replaced as a whole (a new file synced, then renamed over
// it), under a lock of the folder so two sessions do not lose each other's
// serial. Creates the folder (0700) when missing. Returns "" or why it failed;
// never throws.
QString RecordSerial(const QString &folder, const QString &publicKey, quint64 serial);

}  // namespace veltoweb
