#include "EngineText.h"

#include "CodePage.h"

#include <QFile>

namespace veltoweb {

QByteArray EngineUrl(const QString &siteUrl, const QString &pathPart)
{
    QByteArray out = ToCodePage(siteUrl);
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

}  // namespace veltoweb
