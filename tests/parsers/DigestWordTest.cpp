// The sha256= word of an update's info field: digests given to the files in
// item order, the faults that refuse the list, and RequireDigest.
#include "Expect.h"
#include "lists/ListParser.h"

#include <gtest/gtest.h>

using namespace veltoweb;
using veltoweb::test::FailsWith;

namespace {

const QString kA = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
const QString kB = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

QByteArray bytes(const QString &hex) { return QByteArray::fromHex(hex.toLatin1()); }

SessionState parsed(const QString &list, bool require = false)
{
    SessionState s;
    s.uList = list;
    s.requireDigest = require;
    ParseUpdateList(s);
    return s;
}

// One update "U" with info and two file items.
QString twoFiles(const QString &info)
{
    return QStringLiteral("000U#d#0#") + info + QStringLiteral("#a.bin 3 38 P TAG001 uno#b.bin 0 0 P TAG002 due#@");
}

}  // namespace

TEST(DigestWord, DigestsGoToTheFilesInItemOrder)
{
    const struct { QString info; QString a, b; } cases[] = {
        {QStringLiteral("sha256=") + kA + "," + kB, kA, kB},
        // Prefix and digits in any case; other words stay the vendor's, in any position.
        {QStringLiteral("build 42 SHA256=") + kA.toUpper() + "," + kB + " note", kA, kB},
        {QStringLiteral("  Sha256=") + kB + "," + kA + "   ", kB, kA},
        // No word: no digests, as before.
        {QStringLiteral("release notes; sha256 follows"), {}, {}},
        {QStringLiteral("sha256 = ") + kA, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.info.toStdString());
        const SessionState s = parsed(twoFiles(c.info));
        ASSERT_EQ(s.files.size(), 2);
        EXPECT_EQ(s.updates.at(1).info, c.info.trimmed());
        EXPECT_EQ(s.files.at(1).digest, bytes(c.a));
        EXPECT_EQ(s.files.at(2).digest, bytes(c.b));
        EXPECT_EQ(s.files.at(1).digest.size(), c.a.isEmpty() ? 0 : 32);
    }
}

TEST(DigestWord, EachEntryHasItsOwnWord)
{
    const SessionState s = parsed(QStringLiteral("000A#d#0#sha256=") + kA + QStringLiteral("#a.bin 1 1 P TAG001 x#@"
                                  "B#d#0#none#b.bin 1 1 P TAG001 y#@C#d#0#sha256=#@D#d#0#sha256=") + kB
                                  + QStringLiteral("#d.bin 1 1 P TAG001 z#@"));
    ASSERT_EQ(s.files.size(), 3);
    EXPECT_EQ(s.files.at(1).digest, bytes(kA));
    EXPECT_TRUE(s.files.at(2).digest.isEmpty());
    EXPECT_EQ(s.updates.at(3).fileCount, 0);
    EXPECT_EQ(s.files.at(3).digest, bytes(kB));
}

TEST(DigestWord, MalformedWordsRefuseTheList)
{
    const struct { QString info; const char *text; } cases[] = {
        {QStringLiteral("sha256=") + kA, "update list, entry 1: the sha256= word gives 1 digests for 2 file items"},
        {QStringLiteral("sha256=") + kA + "," + kB + "," + kA, "gives 3 digests for 2 file items"},
        {QStringLiteral("sha256="), "gives 0 digests for 2 file items"},
        {QStringLiteral("sha256=") + kA + ",", "update list, entry 1: sha256= digest 2 is not 64 hexadecimal digits"},
        {QStringLiteral("sha256=") + kA.left(63) + "," + kB, "sha256= digest 1 is not 64 hexadecimal digits"},
        {QStringLiteral("sha256=") + kA + "0," + kB, "digest 1 is not 64"},
        {QStringLiteral("sha256=") + kA + "," + kB.left(63) + "g", "digest 2 is not 64"},
        {QStringLiteral("sha256=") + kA + ",," + kB, "digest 2 is not 64"},
        {QStringLiteral("sha256=") + kA + "," + kB + " SHA256=" + kA + "," + kB, "update list, entry 1: two sha256= words"},
        // A sha256= that is not a blank-separated word of its own: glued by a
        // no-break space, a tab, an ideographic space, or to a word; once alone
        // and once glued.
        {QStringLiteral("build\u00A0sha256=") + kA + "," + kB,
         "update list, entry 1: \"sha256=\" is not a word of its own (a blank must stand before it)"},
        {QStringLiteral("build\tsha256=") + kA + "," + kB, "is not a word of its own"},
        {QStringLiteral("build\u3000SHA256=") + kA + "," + kB, "is not a word of its own"},
        {QStringLiteral("xsha256=") + kA + "," + kB, "is not a word of its own"},
        {QStringLiteral("sha256=") + kA + "," + kB + " note\u2007sha256=" + kA, "is not a word of its own"},
        {QStringLiteral("sha256=") + kA + ",sha256=" + kB, "is not a word of its own"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.info.toStdString());
        EXPECT_TRUE(FailsWith([&] { parsed(twoFiles(c.info)); }, 5, QLatin1String(c.text)));
    }
    // The entry is named: the second one here.
    EXPECT_TRUE(FailsWith([&] { parsed(QStringLiteral("000A#d#0#i#@B#d#0#sha256=#b 1 1 P TAG001 x#@")); }, 5,
                          QStringLiteral("update list, entry 2: the sha256= word gives 0 digests for 1 file items")));
}

TEST(DigestWord, RequireDigestRefusesAnEntryWithoutTheWord)
{
    const QString good = QStringLiteral("000A#d#0#sha256=") + kA + QStringLiteral("#a.bin 1 1 P TAG001 x#@");
    EXPECT_EQ(parsed(good, true).files.at(1).digest, bytes(kA));
    // An update without files needs the word too (empty), so nothing passes unchecked by mistake.
    EXPECT_EQ(parsed(QStringLiteral("000A#d#0#sha256=#@"), true).updates.size(), 1);
    EXPECT_TRUE(FailsWith([&] { parsed(good + QStringLiteral("B#d#0#notes#b.bin 1 1 P TAG001 y#@"), true); }, 5,
                          QStringLiteral("update list, entry 2: no sha256= word, and the setting RequireDigest asks for one")));
    EXPECT_TRUE(FailsWith([&] { parsed(QStringLiteral("000A#d#0##@"), true); }, 5, QStringLiteral("entry 1: no sha256= word")));
    // Off, the same list is read as before.
    EXPECT_EQ(parsed(good + QStringLiteral("B#d#0#notes#b.bin 1 1 P TAG001 y#@")).files.size(), 2);
}
