// The update list a vendor's description file and folders give: what
// `veltoweb list` prints. Every size, 8-bit checksum and SHA-256 digest is
// read from the files themselves.
//
// The description is text, one statement a line; blank lines and lines whose
// first non-blank character is "#" are skipped; words are separated by blanks:
//   UPDATE name folder good-speed [info ...]
//   FILE name kind tag [description ...]
// An UPDATE starts an update entry whose files lie in FOLDER/folder ("-": in
// FOLDER itself; a leading "%" is kept in the list and not part of the path);
// each FILE after it adds the file FOLDER/folder/name with its kind (one
// character), tag (at most six characters) and description (the rest of the
// line). The info words, when given, come before the sha256= word.
#pragma once

#include <veltoweb/VeltoWebCtrl.h>

#include <QString>

namespace veltoweb {

// The whole update list: "UPD", then one entry per UPDATE, every file item
// with its size, checksum, kind, tag and description, and the sha256= word;
// it has been read back by the session's own parser. Throws VeltoWebError 5
// with a text that begins "line N: " for the first fault of the description
// (a file that cannot be read, a name, folder or tag the list cannot carry,
// "#", "@", "$!$" or a control character in a field), or 51 when the list
// does not read back as written.
VELTOWEB_EXPORT QString BuildUpdateList(const QString &description, const QString &folder);

}  // namespace veltoweb
