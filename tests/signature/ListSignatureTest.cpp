// Signed update lists: the trailer, what it covers, and each refusal.
#include "lists/ListParser.h"
#include "lists/ListSignature.h"
#include "SessionState.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <gtest/gtest.h>

#include <functional>

using namespace veltoweb;

namespace {

const ListSigningKey &keyA()
{
    static const ListSigningKey k = GenerateListKey();
    return k;
}

const ListSigningKey &keyB()
{
    static const ListSigningKey k = GenerateListKey();
    return k;
}

ListKeys keysOf(std::initializer_list<const ListSigningKey *> keys)
{
    QStringList texts;
    for (const ListSigningKey *k : keys)
        texts << k->publicKey;
    return ReadListKeys(texts);
}

const QDateTime kNow(QDate(2026, 12, 13), QTime(12, 0, 0), Qt::UTC);

// A small list with a text outside ASCII, two entries, and a digest word.
const QString kList = QStringLiteral(
    "UPDAGG01#agg01#5000#più nuovo sha256=%1#PROG.EXE 10 5 P PRG001 Programma €#@NOTE##0#x#LEGGI.TXT 3 1 X TXT001#@")
                          .arg(QString(64, QLatin1Char('a')));

// The list as `veltoweb list --sign` prints it: signed, one line end after the trailer.
QString signedList(const QString &list = kList, const ListSigningKey &key = keyA(), quint64 serial = 7,
                   const QDateTime &expires = kNow.addDays(30))
{
    return SignUpdateList(list, key.privatePem, serial, expires) + QLatin1Char('\n');
}

// The failure number VerifyListSignature throws, or 0 when the list is accepted.
int refusal(const QString &list, const ListKeys &keys, bool required = false, const QDateTime &now = kNow,
            QString *text = nullptr)
{
    try {
        VerifyListSignature(list, keys, required, now);
        return 0;
    } catch (const VeltoWebError &e) {
        if (text)
            *text = e.text();
        return e.number();
    }
}

}  // namespace

TEST(ListSignatureTest, SignedListVerifiesAndSaysWhatItsTrailerHolds)
{
    const QString list = signedList();
    const QString trailer = list.sliced(list.lastIndexOf(QLatin1Char('@')) + 1);
    EXPECT_TRUE(trailer.startsWith(QStringLiteral("\nVWSIG1 ") + keyA().keyId + QStringLiteral(" 7 2027-01-12T12:00:00Z ")))
        << qPrintable(trailer);
    EXPECT_TRUE(trailer.endsWith(QLatin1String("==\n")));
    EXPECT_EQ(trailer.count(QLatin1Char('\n')), 2);

    const ListSignature s = VerifyListSignature(list, keysOf({&keyA()}), true, kNow);
    EXPECT_TRUE(s.present);
    EXPECT_EQ(s.keyId, keyA().keyId);
    EXPECT_EQ(s.publicKey, keyA().publicKey);
    EXPECT_EQ(s.serial, 7u);
    EXPECT_EQ(s.expires, kNow.addDays(30));
    // Without its last line end, or with CR LF, it is the same list.
    EXPECT_EQ(refusal(list.chopped(1), keysOf({&keyA()}), true), 0);
    EXPECT_EQ(refusal(list.chopped(1) + QStringLiteral("\r\n"), keysOf({&keyA()}), true), 0);
    // A list with no update is signed too (a vendor's "nothing new").
    EXPECT_EQ(refusal(signedList(QStringLiteral("UPD")), keysOf({&keyA()}), true), 0);
}

// Every byte of the list as the vendor publishes it (UTF-8) counts, the three
// leading characters the grammar skips included: a flip anywhere refuses it,
// even with RequireSignature off.
TEST(ListSignatureTest, AFlipOfAnyByteIsRefused)
{
    const QByteArray bytes = signedList().toUtf8();
    const ListKeys keys = keysOf({&keyA()});
    ASSERT_EQ(refusal(QString::fromUtf8(bytes), keys), 0);
    int tried = 0;
    for (qsizetype pos = 0; pos < bytes.size(); ++pos) {
        for (const char mask : {char(0x01), char(0x02), char(0x20), char(0x80)}) {
            QByteArray tampered = bytes;
            tampered[pos] = static_cast<char>(tampered[pos] ^ mask);
            const int n = refusal(QString::fromUtf8(tampered), keys);
            EXPECT_TRUE(n == 81 || n == 82) << "byte " << pos << " ^ " << int(static_cast<unsigned char>(mask))
                                            << ": " << n;
            ++tried;
        }
    }
    EXPECT_GT(tried, 4 * 300);
}

TEST(ListSignatureTest, TrailerMovedDuplicatedCutOrSplicedIsRefused)
{
    const ListKeys keys = keysOf({&keyA()});
    const QString list = signedList().chopped(1);
    const qsizetype end = list.lastIndexOf(QLatin1Char('@')) + 1;
    const QString body = list.first(end), trailer = list.sliced(end);  // "\nVWSIG1 ..."
    const QString other = signedList(kList.chopped(1) + QStringLiteral("ALTRO##0#x#@"), keyA(), 8).chopped(1);
    const QString otherTrailer = other.sliced(other.lastIndexOf(QLatin1Char('@')) + 1);

    const struct {
        const char *what;
        QString text;
    } cases[] = {
        {"moved after the first three characters", body.first(3) + trailer + body.sliced(3)},
        {"moved before the last @", body.chopped(1) + trailer + QStringLiteral("@")},
        {"moved between two entries", body.first(body.indexOf(QLatin1Char('@')) + 1) + trailer.sliced(1)
                                          + body.sliced(body.indexOf(QLatin1Char('@')) + 1)},
        {"duplicated", list + trailer},
        {"duplicated, one copy inside", body.chopped(1) + trailer + QStringLiteral("@") + trailer},
        {"on the @ line", body + trailer.sliced(1)},
        {"after a blank line", body + QStringLiteral("\n") + trailer},
        {"two line ends after it", list + QStringLiteral("\n\n")},
        {"a blank after it", list + QStringLiteral(" ")},
        {"a second list's trailer spliced on", body + otherTrailer},
        {"the first list's trailer on the second", other.first(other.lastIndexOf(QLatin1Char('@')) + 1) + trailer},
        {"an entry appended after the trailer", list + QStringLiteral("\nX##0#x#@")},
    };
    for (const auto &c : cases)
        EXPECT_NE(refusal(c.text, keys), 0) << c.what;
    // Cut anywhere inside the trailer: refused; cut whole, the list is unsigned.
    for (qsizetype keep = 2; keep < trailer.size(); ++keep)
        EXPECT_EQ(refusal(body + trailer.first(keep), keys), 82) << "cut to " << keep;
    EXPECT_EQ(refusal(body + QStringLiteral("\n"), keys), 0);
    EXPECT_EQ(refusal(body + QStringLiteral("\n"), keys, true), 80);
    EXPECT_EQ(refusal(other, keys), 0);
}

// The fields are read as signed: only one spelling of each verifies.
TEST(ListSignatureTest, OnlyTheCanonicalSpellingOfEachFieldVerifies)
{
    const ListKeys keys = keysOf({&keyA()});
    const QString list = signedList().chopped(1);
    const qsizetype sig = list.lastIndexOf(QLatin1Char(' ')) + 1;
    // The last base64 digit before "==" carries 4 unused bits: set one of them.
    QString loose = list;
    const qsizetype last = loose.size() - 3;
    const QByteArray alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    loose[last] = QLatin1Char(alphabet[alphabet.indexOf(loose[last].toLatin1()) ^ 1]);
    ASSERT_EQ(QByteArray::fromBase64(loose.sliced(sig).toLatin1()), QByteArray::fromBase64(list.sliced(sig).toLatin1()));
    QString why;
    EXPECT_EQ(refusal(loose, keys, false, kNow, &why), 82);
    EXPECT_TRUE(why.contains(QLatin1String("base64"))) << qPrintable(why);

    QString upper = list;
    const qsizetype id = list.indexOf(keyA().keyId);
    upper.replace(id, 16, keyA().keyId.toUpper());
    EXPECT_EQ(refusal(upper, keys), 82);
    EXPECT_EQ(refusal(QString(list).replace(QStringLiteral(" 7 "), QStringLiteral(" 07 ")), keys), 82);
    EXPECT_EQ(refusal(QString(list).replace(QStringLiteral("12:00:00Z"), QStringLiteral("12:00:00+00:00")), keys), 82);
}

TEST(ListSignatureTest, ExpiredUnknownAndRotatedKeys)
{
    const QString byA = signedList(), byB = signedList(kList, keyB(), 3);
    QString why;
    // Expired: at its expiry and after it.
    const QString expiring = signedList(kList, keyA(), 7, kNow.addSecs(-1));
    EXPECT_EQ(refusal(expiring, keysOf({&keyA()}), false, kNow, &why), 83);
    EXPECT_EQ(why, QStringLiteral("update list: expired (on 2026-12-13 11:59:59 UTC; key %1, serial 7)").arg(keyA().keyId));
    EXPECT_EQ(refusal(expiring, keysOf({&keyA()}), false, kNow.addSecs(-1)), 83);
    EXPECT_EQ(refusal(expiring, keysOf({&keyA()}), false, kNow.addSecs(-2)), 0);

    // Unknown key: signed by B, only A trusted.
    EXPECT_EQ(refusal(byB, keysOf({&keyA()}), false, kNow, &why), 81);
    EXPECT_TRUE(why.startsWith(QStringLiteral("update list: unknown key ") + keyB().keyId)) << qPrintable(why);
    EXPECT_EQ(refusal(byB, {}, true, kNow, &why), 81);
    EXPECT_TRUE(why.contains(QLatin1String("holds no key"))) << qPrintable(why);
    const ListKeys withFault = ReadListKeys({keyA().publicKey, QStringLiteral("notakey")});
    EXPECT_EQ(withFault.keys.size(), 1);
    EXPECT_EQ(refusal(byB, withFault, false, kNow, &why), 81);
    EXPECT_TRUE(why.contains(QLatin1String("\"notakey\""))) << qPrintable(why);

    // Rotation: while both keys are trusted, each one's lists are accepted;
    // once A is dropped, its lists are refused.
    EXPECT_EQ(refusal(byA, keysOf({&keyA(), &keyB()}), true), 0);
    EXPECT_EQ(refusal(byB, keysOf({&keyA(), &keyB()}), true), 0);
    EXPECT_EQ(refusal(byA, keysOf({&keyB()}), true), 81);
    // B's trailer with A's key id: the signature is A's to give.
    QString forged = byB;
    forged.replace(keyB().keyId, keyA().keyId);
    EXPECT_EQ(refusal(forged, keysOf({&keyA(), &keyB()})), 82);
}

TEST(ListSignatureTest, UnsignedListsAndWhatIsCheckedWithoutKeys)
{
    const ListKeys keys = keysOf({&keyA()});
    // Keys set, signature not required: an unsigned list as today.
    EXPECT_EQ(refusal(kList, keys), 0);
    EXPECT_EQ(refusal(kList + QStringLiteral("\r\n"), keys), 0);
    // Text after the last "@" that is no valid trailer is never "unsigned".
    EXPECT_EQ(refusal(kList + QStringLiteral("\nsomething"), keys), 82);
    EXPECT_EQ(refusal(kList + QStringLiteral("\nVWSIG1"), keys), 82);
    // Required: no signature.
    QString why;
    EXPECT_EQ(refusal(kList, keys, true, kNow, &why), 80);
    EXPECT_EQ(why, QStringLiteral("update list: no signature (Parametri/RequireSignature is on)"));
    // No key and not required: nothing is checked (a host that has not
    // started trusting signatures reads signed lists as before).
    QString tampered = signedList();
    tampered[5] = QLatin1Char('X');
    EXPECT_EQ(refusal(tampered, {}), 0);
    EXPECT_FALSE(VerifyListSignature(signedList(), {}, false, kNow).present);
    // A ListKeys of faulty entries only is set all the same: a signed list is checked.
    EXPECT_EQ(refusal(signedList(), ReadListKeys({QStringLiteral("typo")})), 81);
    EXPECT_EQ(refusal(kList + QStringLiteral("\nx"), ReadListKeys({QStringLiteral("typo")})), 82);
}

// The trailer stands where the grammar reads nothing: the signed list reads
// as the unsigned one, in this control as in any older one.
TEST(ListSignatureTest, SignedListParsesAsTheUnsignedOne)
{
    SessionState plain, withTrailer;
    plain.uList = kList;
    withTrailer.uList = signedList();
    ParseUpdateList(plain);
    ParseUpdateList(withTrailer);
    ASSERT_EQ(withTrailer.updates.size(), 2);
    ASSERT_EQ(withTrailer.files.size(), plain.files.size());
    for (int i = 1; i <= plain.updates.size(); ++i) {
        const UpdateEntry &a = plain.updates.at(i), &b = withTrailer.updates.at(i);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.dir, b.dir);
        EXPECT_EQ(a.info, b.info);
        EXPECT_EQ(a.goodSpeed, b.goodSpeed);
        EXPECT_EQ(a.fileCount, b.fileCount);
    }
    for (int i = 1; i <= plain.files.size(); ++i) {
        const FileEntry &a = plain.files.at(i), &b = withTrailer.files.at(i);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.checksum, b.checksum);
        EXPECT_EQ(a.tag, b.tag);
        EXPECT_EQ(a.descr, b.descr);
        EXPECT_EQ(a.digest, b.digest);
    }
}

TEST(ListSignatureTest, SigningRefusesWhatCannotBeSigned)
{
    const auto number = [](const std::function<void()> &f) {
        try {
            f();
            return 0;
        } catch (const VeltoWebError &e) {
            return e.number();
        }
    };
    EXPECT_EQ(number([] { SignUpdateList(kList, "not a key", 1, kNow); }), 5);
    EXPECT_EQ(number([] { SignUpdateList(signedList(), keyA().privatePem, 1, kNow); }), 5);
    EXPECT_EQ(number([] { SignUpdateList(kList + QStringLiteral("\n"), keyA().privatePem, 1, kNow); }), 5);
    EXPECT_EQ(number([] { SignUpdateList(QStringLiteral("UPD") + QChar(0xD800) + QStringLiteral("X##0#x#@"),
                                         keyA().privatePem, 1, kNow); }),
              5);
    EXPECT_TRUE(keyA().privatePem.startsWith("-----BEGIN PRIVATE KEY-----\n"));
    EXPECT_EQ(QByteArray::fromBase64(keyA().publicKey.toLatin1()).size(), 32);
    EXPECT_NE(keyA().keyId, keyB().keyId);
}
