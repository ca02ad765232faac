/*
 * Parses and checks the sha256= word of an update entry's info field, hands the decoded digests to
 * that entry's file items, and builds the word back from digests. ReadInfoDigests first refuses
 * any sha256= that does not start a word, then decodes the single word through digestBytes.
 * GiveDigests takes that result and gives one digest to each file item.
 */
#include "lists/InfoDigests.h"

#include "Failure.h"

namespace veltoweb {

namespace {

constexpr qsizetype kHexDigits = 64;
const QLatin1String kPrefix("sha256=");

// Either letter case is accepted: 'B' and 'b' both give 11; any other character gives -1.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The 32 bytes of 64 hexadecimal digits; empty when text is anything else.
QByteArray digestBytes(QStringView text)
{
    if (text.size() != kHexDigits)
        return {};
    // Two digits make one byte, high digit first: "3f" gives 0x3f, so 64 digits fill 32 bytes.
    QByteArray out(kHexDigits / 2, '\0');
    for (qsizetype i = 0; i < kHexDigits; i += 2) {
        const int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        out[i / 2] = static_cast<char>(hi << 4 | lo);
    }
    return out;
}

}  // namespace

bool IsDigestWord(QStringView word)
{
    return word.startsWith(kPrefix, Qt::CaseInsensitive);
}

InfoDigests ReadInfoDigests(QStringView info, const QString &place)
{
    InfoDigests found;
    if (!info.contains(kPrefix, Qt::CaseInsensitive))
        return found;  // most entries: no word to look for
    // A sha256= glued to the text before it (by a no-break space, a tab or
    // anything but a blank) would be passed over as a vendor's word, and the
    // files would then pass on their 8-bit sums alone.
    for (qsizetype at = info.indexOf(kPrefix, 0, Qt::CaseInsensitive); at >= 0;
         at = info.indexOf(kPrefix, at + 1, Qt::CaseInsensitive)) {
        // An occurrence inside a word, such as "xsha256=", also fails, so the split below meets
        // sha256= only at the start of a word.
        if (at > 0 && info[at - 1] != QLatin1Char(' '))
            Fail(FailureNumber::InvalidArgument,
                 place + QStringLiteral(": \"sha256=\" is not a word of its own (a blank must stand before it)"));
    }
    for (QStringView word : info.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!IsDigestWord(word))
            continue;
        if (found.present)
            Fail(FailureNumber::InvalidArgument, place + QStringLiteral(": two sha256= words"));
        found.present = true;
        const QStringView list = word.sliced(kPrefix.size());
        if (list.isEmpty())
            continue;  // no digest: an update without file items
        int number = 0;
        // Empty pieces are kept, so a doubled or trailing comma gives an empty text that fails as
        // a digest; number counts from 1 for the message.
        for (QStringView text : list.split(QLatin1Char(','))) {
            ++number;
            QByteArray digest = digestBytes(text);
            if (digest.isEmpty())
                Fail(FailureNumber::InvalidArgument,
                     place + QStringLiteral(": sha256= digest %1 is not 64 hexadecimal digits").arg(number));
            found.digests.append(std::move(digest));
        }
    }
    return found;
}

void GiveDigests(const InfoDigests &found, const UpdateEntry &u, Table<FileEntry> &files, bool required,
                 const QString &place)
{
    if (!found.present) {
        if (required)
            Fail(FailureNumber::InvalidArgument,
                 place + QStringLiteral(": no sha256= word, and the setting RequireDigest asks for one"));
        return;
    }
    // A word with no digests matches only an entry with zero file items.
    if (found.digests.size() != u.fileCount)
        Fail(FailureNumber::InvalidArgument, place + QStringLiteral(": the sha256= word gives %1 digests for %2 file items")
                                                     .arg(found.digests.size())
                                                     .arg(u.fileCount));
    for (int k = 0; k < u.fileCount; ++k)
        files.at(u.firstFile + k).digest = found.digests.at(k);
}

QString DigestWord(const QList<QByteArray> &digests)
{
    QString word = kPrefix;
    for (qsizetype i = 0; i < digests.size(); ++i) {
        if (i > 0)
            word += QLatin1Char(',');
        // toHex writes lower-case digits; an empty list gives the bare prefix, which reads back as
        // present with no digests.
        word += QString::fromLatin1(digests.at(i).toHex());
    }
    return word;
}

}  // namespace veltoweb
