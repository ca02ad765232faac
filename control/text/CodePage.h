// 8-bit text in the single-byte code page that files and engine texts use:
// Windows-1252 unless VELTOWEB_CODEPAGE names another single-byte one.
// Characters the code page cannot hold become "?".
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace veltoweb {

// Encodes text into the code page; unmappable characters become "?". Never throws.
QByteArray ToCodePage(const QString &text);
// Whether every character of text has a byte in the code page (so that
// ToCodePage then FromCodePage gives text back); no copy is made. Never throws.
bool FitsCodePage(QStringView text);
// Decodes code-page bytes; never fails (bytes the page leaves undefined map to U+FFFD).
QString FromCodePage(const QByteArray &bytes);
// The code page in use, e.g. "WINDOWS-1252". Never throws.
QString CodePageName();

}  // namespace veltoweb
