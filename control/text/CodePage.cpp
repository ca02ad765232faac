#include "text/CodePage.h"

#include <QHash>
#include <array>
#include <cerrno>
#include <iconv.h>

namespace veltoweb {

namespace {

constexpr char16_t kUndefined = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; every other byte is its Latin-1 code point.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, kUndefined, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,
    kUndefined, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178};

struct Tables {
    QString name;
    std::array<char16_t, 256> decode{};
    QHash<char16_t, char> encode;
};

void fillCp1252(Tables &t)
{
    t.name = QStringLiteral("WINDOWS-1252");
    for (std::size_t b = 0; b < 256; ++b)
        t.decode[b] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(b);
}

// Builds the table of a single-byte code page with iconv; false when the
// name is unknown or the code page is not single-byte.
bool fillWithIconv(Tables &t, const QByteArray &name)
{
    iconv_t cd = iconv_open("UTF-16LE", name.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    bool singleByte = true;
    for (std::size_t b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[8];
        char *inp = &in;
        char *outp = out;
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        const size_t produced = sizeof out - outLeft;
        if (r == static_cast<size_t>(-1) || inLeft != 0 || produced == 0) {
            if (errno == EINVAL && b < 0x80) // a lead byte of a multi-byte page
                singleByte = false;
            t.decode[b] = kUndefined;
        } else if (produced == 2) {
            t.decode[b] = char16_t(uint8_t(out[0]) | (uint8_t(out[1]) << 8));
        } else {
            t.decode[b] = kUndefined;
        }
    }
    iconv_close(cd);
    if (!singleByte)
        return false;
    t.name = QString::fromLatin1(name).toUpper();
    return true;
}

Tables buildTables()
{
    Tables t;
    const QByteArray wanted = qgetenv("VELTOWEB_CODEPAGE").trimmed();
    const QByteArray upper = wanted.toUpper();
    if (wanted.isEmpty() || upper == "WINDOWS-1252" || upper == "CP1252" || !fillWithIconv(t, wanted))
        fillCp1252(t);
    for (std::size_t b = 256; b-- > 0;)
        if (t.decode[b] != kUndefined)
            t.encode.insert(t.decode[b], static_cast<char>(b));
    return t;
}

// Built at the first use, from VELTOWEB_CODEPAGE as it is then.
const Tables &tables()
{
    static const Tables t = buildTables();
    return t;
}

}  // namespace

QByteArray ToCodePage(const QString &text)
{
    const Tables &t = tables();
    QByteArray out;
    out.resize(text.size());
    char *p = out.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 && t.decode[u] == u) {
            *p++ = static_cast<char>(u);
            continue;
        }
        auto it = t.encode.constFind(u);
        *p++ = it == t.encode.constEnd() ? '?' : *it;
    }
    return out;
}

bool FitsCodePage(QStringView text)
{
    const Tables &t = tables();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!(u < 0x80 && t.decode[u] == u) && !t.encode.contains(u))
            return false;
    }
    return true;
}

QString FromCodePage(const QByteArray &bytes)
{
    const Tables &t = tables();
    QString out;
    out.resize(bytes.size());
    QChar *p = out.data();
    for (char b : bytes)
        *p++ = QChar(t.decode[static_cast<uint8_t>(b)]);
    return out;
}

QString CodePageName()
{
    return tables().name;
}

}  // namespace veltoweb
