#include "text/EngineText.h"

#include "text/CodePage.h"

#include <QFile>

namespace veltoweb {

QByteArray EngineUrl(const QString &siteUrl, const QString &pathPart)
{
    QByteArray out = ToCodePage(siteUrl);
    // One slash between the site and the path: "http://h/base/" asks for
    // /base/dir/name, not //dir/name. The "//" of the scheme stays.
    const qsizetype scheme = out.indexOf("://");
    const qsizetype keep = scheme >= 0 ? scheme + 3 : 0;
    if (pathPart.startsWith(QLatin1Char('/'))) {
        while (out.size() > keep && out.endsWith('/'))
            out.chop(1);
    }
    static const char kHex[] = "0123456789ABCDEF";
    // The path is escaped from its UTF-8 form (as the names of the files on a
    // server's disk are spelt); a plain ASCII path is the same either way.
    for (char c : pathPart.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        const bool unsafe = b <= 0x20 || b >= 0x7F || QByteArrayView("\"#<>?\\^`{|}").contains(c);
        if (unsafe) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray EnginePath(const QString &localPath)
{
    return QFile::encodeName(localPath);
}

QString WithoutUserInfo(const QString &text)
{
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return text;
    const qsizetype start = scheme + 3;
    qsizetype end = start;
    while (end < text.size() && !QStringView(u"/?#").contains(text.at(end)))
        ++end;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start)
        return text;
    return text.left(start) + text.mid(at + 1);
}

}  // namespace veltoweb
