// The status query: the "Status" section of status.inf as a query string.
#pragma once

#include "ControlState.h"
#include "Ui.h"

#include <QByteArray>
#include <QString>

namespace veltoweb {

// Reads the entries of section `section` (name matched without regard to
// case) of the profile file `fileName` into buf: each entry followed by one
// NUL, one more NUL after the last. Entries are the section's lines that are
// not blank and do not start with ";" (line ends removed, nothing else).
// When they do not fit, the text is cut so that it ends with two NULs inside
// the buffer. Returns the bytes stored, not counting the final NUL; 0 when
// the file or section is missing, unreadable or empty. Never throws.
int ReadProfileSection(const QString &fileName, const QByteArray &section, char *buf, int size);

// The folder a status path names: the path itself, or, when its last name is
// status.inf (letter case aside) and it is no folder, the folder above it
// ("" for a bare "status.inf": the current folder).
QString StatusFolder(const QString &path);
// Full name of status.inf for a folder ("" = the current folder; a path to
// the file itself is taken as its folder, see StatusFolder).
QString StatusFileName(const QString &statusFilePath);

// The query from a section buffer as ReadProfileSection fills it (size bytes,
// entries ended by NUL): every entry with "=" becomes key=value, joined by
// "&", then "&ext=" and extParam when set; keeps cc, prod and ext in the
// control state. Never reads outside buf[0..size). Never throws.
QString ParseStatusSection(ControlState &c, const char *buf, int size);

// Reads the section "Status" of c's status file and returns the query; keeps
// cc, prod and ext in c. While the file cannot be read it asks through ui's
// status-error prompt and reads again on "Riprova"; "Abbandona" gives the
// query of an empty section. Throws what the prompt throws.
QString ReadStatusFile(ControlState &c, Ui &ui);

// Fills c's folders from the settings, opens ui's configuration dialog when
// one is still missing ("" when it answered "Annulla"), then ReadStatusFile.
// Throws what the windows throw.
QString QueryStatus(ControlState &c, Ui &ui);

}  // namespace veltoweb
