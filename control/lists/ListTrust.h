// The session's trust in its update list: the signature checked against
// Parametri/ListKeys and Parametri/RequireSignature, the serial against the
// highest one accepted before under the same key (ListSerials.h).
#pragma once

#include "lists/ListSignature.h"

#include <QDateTime>
#include <QString>

namespace veltoweb {

// The keys of Parametri/ListKeys (base64, comma separated). Never throws.
VELTOWEB_EXPORT ListKeys ConfiguredListKeys();

// Checks uList at the time now: its signature (VerifyListSignature with the
// keys and the flag of the settings), then its serial, which may equal but
// not fall below the highest recorded under its key in stateFolder. Writes
// nothing. Throws VeltoWebError 80, 81, 82, 83, or 84 (replayed).
ListSignature CheckListTrust(const QString &uList, const QDateTime &now, const QString &stateFolder);

// Records the serial of a signed list the session accepted (nothing for an
// unsigned one); a failure to write it is logged and skipped. Never throws.
void AcceptListSerial(const ListSignature &signature, const QString &stateFolder);

}  // namespace veltoweb
