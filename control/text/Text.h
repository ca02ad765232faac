// Small text helpers shared by the core and the windows: the CR LF that ends
// the lines of files and message texts, blanks trimmed, and CR LF turned into
// the plain line feeds a screen breaks lines at. None of them throws.
#pragma once

#include <QByteArrayView>
#include <QLatin1String>
#include <QString>
#include <QStringView>

namespace veltoweb {

// The line end of every file the session writes and of multi-line message texts.
inline constexpr QLatin1String kCrLf("\r\n");

// t without the blanks (' ') at its start and end; tabs and line breaks stay.
QStringView TrimBlanks(QStringView t);
QByteArrayView TrimBlanks(QByteArrayView t);
// t without the blanks and tabs at its start and end.
QByteArrayView TrimBlanksAndTabs(QByteArrayView t);

// text with every CR LF replaced by a plain line feed.
QString CrLfToLf(QString text);

}  // namespace veltoweb
