/*
 * Signs an update list with an Ed25519 key and checks such a signature. SignUpdateList appends one
 * trailer line "VWSIG1 key-id serial expiry signature" after the list's last "@", signing the
 * UTF-8 of everything before the signature field. VerifyListSignature finds the same cut with
 * bodyEnd, reads each field in one canonical spelling and tries every configured key whose id
 * matches; only then does it check the expiry. ListKeyId, shared by signing, verifying and
 * GenerateListKey, is the first eight bytes of the key's SHA-256 in lowercase hex.
 */
#include "lists/ListSignature.h"

#include "Failure.h"

#include <QDate>
#include <QStringView>
#include <QTime>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace veltoweb {

namespace {

// The trailer's format word: Ed25519 over the bytes described in ListSignature.h.
constexpr QLatin1StringView kFormat("VWSIG1");
constexpr qsizetype kKeySize = 32;
constexpr qsizetype kSignatureSize = 64;
// Hex digits of a key id: two for each of the eight digest bytes.
constexpr qsizetype kKeyIdDigits = 16;

// These deleters let unique_ptr free each libcrypto object on every way out, failures thrown by
// Fail included.
struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

[[noreturn]] void failCrypto(const char *step)
{
    Fail(FailureNumber::Internal, QStringLiteral("libcrypto failed to %1").arg(QLatin1String(step)));
}

[[noreturn]] void failBad(const QString &why)
{
    Fail(FailureNumber::ListSignatureBad, QStringLiteral("update list: bad signature (%1)").arg(why));
}

// Where the signed body ends: after the last "@" the grammar reads, or
// after the three characters it skips when it reads none.
qsizetype bodyEnd(QStringView text)
{
    // An "@" among the first three characters does not count. For "ab@" the end is 3, for
    // "abcd@xy" it is 5, for "xy" it is 2.
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    return at >= 3 ? at + 1 : std::min<qsizetype>(3, text.size());
}

// Only space, tab, CR and LF count, and an empty text is blank.
bool isBlank(QStringView text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            return false;
    return true;
}

// The UTC date-time written in a trailer, to the second.
QString expiryText(const QDateTime &t)
{
    // The format has no fraction of a second, so a QDateTime with milliseconds is written and
    // signed as whole seconds.
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<quint64> readSerial(QStringView text)
{
    // Leading zeros and more than 20 digits are refused, and signs fail the digit check, so each
    // value has one spelling. The ok flag catches a 20-digit text above the 64-bit maximum.
    if (text.isEmpty() || text.size() > 20 || (text.size() > 1 && text[0] == QLatin1Char('0')))
        return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const quint64 v = text.toULongLong(&ok);
    return ok ? std::optional<quint64>(v) : std::nullopt;
}

std::optional<QDateTime> readExpiry(QStringView text)
{
    // The layout is fixed: 20 characters with "T" at index 10 and "Z" at index 19. Date and time
    // are parsed separately and joined as UTC.
    if (text.size() != 20 || text[10] != QLatin1Char('T') || text[19] != QLatin1Char('Z'))
        return std::nullopt;
    const QDate day = QDate::fromString(text.first(10).toString(), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.sliced(11, 8).toString(), QStringLiteral("HH:mm:ss"));
    const QDateTime t(day, time, Qt::UTC);
    if (!t.isValid())
        return std::nullopt;
    // Only the one spelling: the field is compared as signed, not as read.
    if (expiryText(t) != text)
        return std::nullopt;
    return t;
}

bool isKeyId(QStringView text)
{
    // Lowercase only, as toHex gives in ListKeyId, so ids can be compared as plain text.
    if (text.size() != kKeyIdDigits)
        return false;
    for (QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// Strict base64: the bytes only when the text is their one canonical encoding.
std::optional<QByteArray> canonicalBase64(QStringView text, qsizetype size)
{
    const QByteArray ascii = text.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    // Re-encoding and comparing refuses missing padding, embedded whitespace and nonzero unused
    // bits, which would give the same bytes from another text. The size check pins the length: 44
    // characters for a 32-byte key, 88 for a 64-byte signature.
    if (!decoded || decoded.decoded.size() != size || decoded.decoded.toBase64() != ascii)
        return std::nullopt;
    return decoded.decoded;
}

Pkey publicKey(const QByteArray &raw)
{
    // Null when the bytes are not an acceptable Ed25519 public key; ReadListKeys uses this to sort
    // out faulty entries.
    return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char *>(raw.constData()),
                                            static_cast<size_t>(raw.size())));
}

bool verifies(const QByteArray &key, const QByteArray &message, const QByteArray &signature)
{
    const Pkey pkey = publicKey(key);
    const MdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 is one-shot: no digest is named and the whole message goes to EVP_DigestVerify at
    // once. A setup failure counts as "does not verify", not as an internal fault.
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            static_cast<size_t>(message.size()))
           == 1;
}

QByteArray rawPublicKey(EVP_PKEY *pkey)
{
    QByteArray raw(kKeySize, '\0');
    size_t len = static_cast<size_t>(raw.size());
    // Fails internally unless libcrypto gives exactly 32 bytes.
    if (EVP_PKEY_get_raw_public_key(pkey, reinterpret_cast<unsigned char *>(raw.data()), &len) != 1
        || len != kKeySize)
        failCrypto("give the public key");
    return raw;
}

}  // namespace

QString ListKeyId(const QByteArray &publicKey)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // On a digest failure the id is empty, which never equals a trailer's id, since isKeyId
    // requires 16 digits.
    if (EVP_Digest(publicKey.constData(), static_cast<size_t>(publicKey.size()), md, &len, EVP_sha256(), nullptr) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), kKeyIdDigits / 2).toHex());
}

ListSigningKey GenerateListKey()
{
    const Pkey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!pkey)
        failCrypto("make an Ed25519 key");
    const Bio bio(BIO_new(BIO_s_mem()));
    // The private key is written as unencrypted PEM: no cipher and no passphrase.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        failCrypto("write the private key");
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    ListSigningKey key;
    // The memory BIO owns data, so it is copied here before the BIO is freed.
    key.privatePem = QByteArray(data, size);
    const QByteArray raw = rawPublicKey(pkey.get());
    key.publicKey = QString::fromLatin1(raw.toBase64());
    key.keyId = ListKeyId(raw);
    return key;
}

ListKeys ReadListKeys(const QStringList &texts)
{
    ListKeys out;
    for (const QString &text : texts) {
        // Whitespace is trimmed before decoding, but a fault keeps the text as given, for the
        // failure message.
        const auto raw = canonicalBase64(QStringView(text).trimmed(), kKeySize);
        if (raw && publicKey(*raw))
            out.keys.append(*raw);
        else
            out.faults.append(text);
    }
    return out;
}

QString SignUpdateList(const QString &list, const QByteArray &privatePem, quint64 serial, const QDateTime &expires)
{
    const Bio bio(BIO_new_mem_buf(privatePem.constData(), static_cast<int>(privatePem.size())));
    const Pkey pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!pkey || EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519)
        Fail(FailureNumber::InvalidArgument, QStringLiteral("the key file holds no Ed25519 private key"));
    // Nothing may follow the last read "@", so the signed body is the whole list and a verifier's
    // cut lands just before the trailer's newline. This also refuses a list that already carries a
    // trailer.
    if (bodyEnd(list) != list.size())
        Fail(FailureNumber::InvalidArgument,
             QStringLiteral("the list has text after its last \"@\" (is it signed already?)"));
    if (!QStringView(list).isValidUtf16())
        Fail(FailureNumber::InvalidArgument, QStringLiteral("the list holds text that is not valid Unicode"));

    // The signed message is this head in UTF-8, ending with the space before the signature. For
    // the list "xyz@" and serial 7 it starts "xyz@\nVWSIG1 ", then the 16-digit id and " 7 ".
    const QString head = list + QLatin1Char('\n') + QString(kFormat) + QLatin1Char(' ') + ListKeyId(rawPublicKey(pkey.get()))
                         + QLatin1Char(' ') + QString::number(serial) + QLatin1Char(' ') + expiryText(expires)
                         + QLatin1Char(' ');
    const QByteArray message = head.toUtf8();
    const MdCtx ctx(EVP_MD_CTX_new());
    QByteArray signature(kSignatureSize, '\0');
    size_t len = static_cast<size_t>(signature.size());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &len,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          static_cast<size_t>(message.size()))
               != 1
        || len != kSignatureSize)
        failCrypto("sign the list");
    // The trailer has no final newline; a verifier accepts one LF or CR LF after it.
    return head + QString::fromLatin1(signature.toBase64());
}

ListSignature VerifyListSignature(const QString &list, const ListKeys &keys, bool required, const QDateTime &now)
{
    // ListKeys holding only faulty entries is set all the same: those lists are checked (and refused).
    if (keys.keys.isEmpty() && keys.faults.isEmpty() && !required)
        return {};
    const QStringView text(list);
    const qsizetype end = bodyEnd(text);
    const QStringView tail = text.sliced(end);
    if (isBlank(tail)) {
        // A trailer moved into the list leaves it looking unsigned.
        if (text.first(end).contains(QString(kFormat) + QLatin1Char(' ')))
            failBad(QStringLiteral("a signature trailer stands before the list's last \"@\""));
        // When signatures are not required, an unsigned list passes with an empty result.
        if (required)
            Fail(FailureNumber::ListUnsigned,
                 QStringLiteral("update list: no signature (Parametri/RequireSignature is on)"));
        return {};
    }

    // At most one final LF or CR LF is dropped; any other trailing text fails the checks below.
    QStringView line = tail;
    if (line.endsWith(QLatin1String("\r\n")))
        line.chop(2);
    else if (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    // The trailer must begin with the newline that SignUpdateList put right after the last "@", so
    // a CR there is refused.
    if (!line.startsWith(QLatin1Char('\n')))
        failBad(QStringLiteral("the text after the list's last \"@\" is not a signature trailer on a line of its own"));
    // Splitting on single spaces means a doubled or trailing blank adds a field and fails the
    // count of five.
    const QList<QStringView> fields = line.sliced(1).split(QLatin1Char(' '));
    if (fields.size() != 5 || fields[0] != kFormat)
        failBad(QStringLiteral("the text after the list's last \"@\" is not one trailer "
                               "\"%1 key-id serial expiry signature\"")
                    .arg(kFormat));
    if (!isKeyId(fields[1]))
        failBad(QStringLiteral("the key id is not 16 lowercase hexadecimal digits"));
    const std::optional<quint64> serial = readSerial(fields[2]);
    if (!serial)
        failBad(QStringLiteral("the serial is not a whole number"));
    const std::optional<QDateTime> expires = readExpiry(fields[3]);
    if (!expires)
        failBad(QStringLiteral("the expiry is not a UTC date and time YYYY-MM-DDTHH:MM:SSZ"));
    const std::optional<QByteArray> signature = canonicalBase64(fields[4], kSignatureSize);
    if (!signature)
        failBad(QStringLiteral("the signature is not the base64 of 64 bytes"));

    // A key id is only eight digest bytes, so several configured keys may share one; all of them
    // are tried.
    QList<QByteArray> candidates;
    for (const QByteArray &k : keys.keys)
        if (ListKeyId(k) == fields[1])
            candidates.append(k);
    if (candidates.isEmpty()) {
        // The message gives the number of configured keys and each ListKeys entry that is not a
        // key, since such an entry may be the missing signer.
        QString why = QStringLiteral("update list: unknown key %1 (").arg(fields[1]);
        why += keys.keys.isEmpty() ? QStringLiteral("Parametri/ListKeys holds no key")
                                    : QStringLiteral("not among the %1 keys of Parametri/ListKeys").arg(keys.keys.size());
        if (!keys.faults.isEmpty())
            why += QStringLiteral("; not a key there: \"%1\"").arg(keys.faults.join(QStringLiteral("\", \"")));
        Fail(FailureNumber::ListKeyUnknown, why + QLatin1Char(')'));
    }

    // UTF-8 gives one byte string per text only for valid UTF-16.
    if (!text.isValidUtf16())
        failBad(QStringLiteral("the list holds text that is not valid Unicode"));
    // The pointer difference is the signature field's offset in the whole list. The message is
    // therefore everything before it, trailing space included, byte for byte the head
    // SignUpdateList signed.
    const QByteArray message = text.first(fields[4].data() - text.data()).toUtf8();
    const QByteArray *signer = nullptr;
    for (const QByteArray &k : candidates)
        if (verifies(k, message, *signature)) {
            signer = &k;
            break;
        }
    if (!signer)
        failBad(QStringLiteral("it does not verify with key %1: the list or its trailer changed after signing")
                    .arg(fields[1]));
    // The expiry is checked only after the signature holds, so the date and serial it reports are
    // signed values. A list is expired from its expiry second on.
    if (now.toUTC() >= *expires)
        Fail(FailureNumber::ListExpired, QStringLiteral("update list: expired (on %1 UTC; key %2, serial %3)")
                                             .arg(expires->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                             .arg(fields[1])
                                             .arg(*serial));

    // The result names the key that verified, in base64. The serial is returned here and not
    // compared with any recorded one.
    ListSignature out;
    out.present = true;
    out.keyId = fields[1].toString();
    out.publicKey = QString::fromLatin1(signer->toBase64());
    out.serial = *serial;
    out.expires = *expires;
    return out;
}

}  // namespace veltoweb
