#include "lists/ListRules.h"

#include "text/CodePage.h"

namespace veltoweb {

namespace {

// A file name becomes a file in the download folder, a line of the installer
// list and an item of the journal's comma list: it must name one plain file
// there and hold no separator of those records.
bool isSafeFileName(QStringView name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || !IsSafeListText(name))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u == '/' || u == '\\' || u == ',')
            return false;
    }
    return true;
}

// The names of the files the session writes itself, the journal's temporaries
// (part.log.<pid>.<n>.tmp) included; letter case ignored.
bool isSessionFileName(QStringView name)
{
    for (const char *own : {"part.log", "rep.log", "velto.ok", "ELENCO.VRT", "LISTA"})
        if (name.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return true;
    return name.size() >= 13 && name.startsWith(QLatin1String("part.log."), Qt::CaseInsensitive) &&
           name.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive);
}

}  // namespace

bool IsControlCharacter(char16_t u)
{
    // C0, DEL and C1 (U+0080..U+009F: among them U+009B, which a terminal
    // reads as the start of an escape sequence).
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

bool IsSafeListText(QStringView text)
{
    for (QChar c : text)
        if (IsControlCharacter(c.unicode()))
            return false;
    return !text.contains(QLatin1String("$!$"));
}

std::optional<QString> FileNameFault(QStringView name)
{
    if (!isSafeFileName(name))
        return QString();
    if (isSessionFileName(name))
        return QStringLiteral("a file the session writes itself");
    // LISTA and ELENCO.VRT hold names in the 8-bit code page: a name it cannot
    // represent would name another file than the one on disk.
    if (!FitsCodePage(name))
        return QStringLiteral("not in the code page ") + CodePageName();
    return std::nullopt;
}

}  // namespace veltoweb
