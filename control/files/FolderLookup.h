// The folder lookup and one-level folder creation that the session driver, the
// configuration dialog and the folder browser share.
#pragma once

#include <QString>

namespace veltoweb {

// What a lookup found: an entry of that name, nothing, or an error.
enum class LookupKind { Name, Nothing, Error };

// Looks a path up with the directory attribute: Name when a folder or a file
// of that name exists, Nothing when nothing matches, Error when the path
// cannot be examined (an empty name, no permission, a loop, a name too long, a NUL in it).
LookupKind LookUpFolder(const QString &path);
// Looks a path up without the directory attribute: Name only for a plain file;
// a folder counts as Nothing. Error as above.
LookupKind LookUpPlainFile(const QString &path);

// Creates one folder level (the folder above must exist). Returns 0 on
// success, otherwise the errno of the failure. None of these throws.
int CreateFolderLevel(const QString &path);

}  // namespace veltoweb
