#include "EngineText.h"

#include "CodePage.h"

#include <QFile>

namespace veltoweb {

QByteArray EngineUrl(const QString &siteUrl, const QString &pathPart)
{
    QByteArray out = ToCodePage(siteUrl);
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : ToCodePage(pathPart)) {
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
