// Texts handed to the engine: the URL of a file and the local path. Neither throws.
#pragma once

#include <QByteArray>
#include <QString>

namespace veltoweb {

// The site's base URL (code-page bytes, as given) followed by the path part
// (dir and file name) in UTF-8, where bytes that cannot stand in a URL path
// (controls, blanks, 8-bit bytes, " # < > ? \ ^ ` { | }) are escaped as %XX:
// "è" is "%C3%A8", the name a server's UTF-8 file system gives that file.
QByteArray EngineUrl(const QString &siteUrl, const QString &pathPart);

// The local file's name as the file system spells it (the engine creates
// exactly the file the run later measures, whatever characters it holds).
QByteArray EnginePath(const QString &localPath);

}  // namespace veltoweb
