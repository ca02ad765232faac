// Texts handed to the engine: the URL of a file and the local path; a URL as it
// may be shown. None throws.
#pragma once

#include <QByteArray>
#include <QString>

namespace veltoweb {

// The site's base URL (code-page bytes, as given, less the slashes that end it
// when the path part begins with one) followed by the path part (dir and file
// name) in UTF-8, where bytes that cannot stand in a URL path (controls,
// blanks, 8-bit bytes, " # < > ? \ ^ ` { | }) are escaped as %XX: "è" is
// "%C3%A8", the name a server's UTF-8 file system gives that file.
QByteArray EngineUrl(const QString &siteUrl, const QString &pathPart);

// The local file's name as the file system spells it (the engine creates
// exactly the file the run later measures, whatever characters it holds).
QByteArray EnginePath(const QString &localPath);

// text with the user information of a URL in it ("http://user:secret@host/...")
// left out, for texts that are shown or returned; other texts as they are.
QString WithoutUserInfo(const QString &text);

}  // namespace veltoweb
