// Update list: entries, fields, file items, faults and limits.
#include "Expect.h"
#include "lists/ListParser.h"

#include <gtest/gtest.h>

using namespace veltoweb;
using veltoweb::test::FailsWith;

namespace {

// Parses a fresh state and returns it. Any VeltoWebError propagates, so the callers wrap it in
// FailsWith.
SessionState parsed(const QString &list)
{
    SessionState s;
    s.uList = list;
    ParseUpdateList(s);
    return s;
}

// One update "U" with the given file items.
QString oneUpdate(const QString &items)
{
    // The parser skips the first three characters, which "000" fills. Then come name U, folder,
    // good speed 1000 and info, and "@" closes the entry. Callers must end each item with "#",
    // because an item only counts once its "#" is seen.
    return QStringLiteral("000U#dir#1000#info#") + items + QStringLiteral("@");
}

}  // namespace

// An item is trimmed, then cut at blanks into name, size and checksum. The kind is the single
// character after the third blank, and the tag is the six characters after the fourth blank. The
// trimmed remainder is the description. With no fourth blank, the tag is the item's first six
// characters and the rest becomes the description. Sizes and checksums use the lenient reader and
// ties-to-even rounding: 2.5 becomes 2, 3.5 becomes 4 and "12abc" reads 12. Only blanks cut, so
// "1\t2" reads 12. A doubled blank shifts every later field, as the rows with two blanks show.
TEST(UpdateList, FileItems)
{
    const struct { const char *item, *name; int size, checksum; const char *kind, *tag, *descr; } cases[] = {
        {"F1.ZIP 1200 -1 P ABCDEF Some text", "F1.ZIP", 1200, -1, "P", "ABCDEF", "Some text"},
        {"F1.ZIP 1200 -1 PX ABCDEF x", "F1.ZIP", 1200, -1, "P", "ABCDEF", "x"},
        {"F1.ZIP 1200 -1 P AB x", "F1.ZIP", 1200, -1, "P", "AB x", ""},
        {"F1.ZIP 1200 -1 P", "F1.ZIP", 1200, -1, "P", "F1.ZIP", "1200 -1 P"},
        {"F1.ZIP 12abc 2.5 T ABCDEF y", "F1.ZIP", 12, 2, "T", "ABCDEF", "y"},
        {"F1.ZIP 0 3.5 T ABCDEF y", "F1.ZIP", 0, 4, "T", "ABCDEF", "y"},
        // Beyond the basic forms: surrounding blanks, two blanks in a row,
        // ties, "&H" and exponents, tabs inside a piece.
        {"  F1.ZIP 1200 -1 P ABCDEF y  ", "F1.ZIP", 1200, -1, "P", "ABCDEF", "y"},
        {"F1.ZIP  1200 -1 P ABCDEF x", "F1.ZIP", 0, 1200, "-", "P ABCD", "EF x"},
        {"F1.ZIP 1200 -1  P ABCDEF x", "F1.ZIP", 1200, -1, " ", "P ABCD", "EF x"},
        {"F1.ZIP 1200.5 -2.5 P ABCDEF x", "F1.ZIP", 1200, -2, "P", "ABCDEF", "x"},
        {"F1.ZIP &HFF &O17 P ABCDEF x", "F1.ZIP", 255, 15, "P", "ABCDEF", "x"},
        {"F1.ZIP 1.2E3 12D-1 P ABCDEF x", "F1.ZIP", 1200, 1, "P", "ABCDEF", "x"},
        {"F1.ZIP 1\t2 7 P ABCDEF x", "F1.ZIP", 12, 7, "P", "ABCDEF", "x"},
        {"..F1 1 1 P ABCDEF x", "..F1", 1, 1, "P", "ABCDEF", "x"},
    };
    for (const auto &c : cases) {
        const SessionState s = parsed(oneUpdate(QString::fromLatin1(c.item) + QLatin1Char('#')));
        SCOPED_TRACE(c.item);
        ASSERT_EQ(s.files.size(), 1);
        // The file table counts from 1.
        const FileEntry &f = s.files.at(1);
        EXPECT_EQ(f.name, QLatin1String(c.name));
        EXPECT_EQ(f.size, c.size);
        EXPECT_EQ(f.checksum, c.checksum);
        EXPECT_EQ(f.kind, QLatin1String(c.kind));
        EXPECT_EQ(f.tag, QLatin1String(c.tag));
        EXPECT_EQ(f.descr, QLatin1String(c.descr));
        // Every new file starts with state 0 and diskSize 0, whatever the earlier tables held.
        EXPECT_EQ(f.state, 0);
        EXPECT_EQ(f.diskSize, 0);
    }
}

// The first three characters "@#@" are skipped. Fields are trimmed, and "%sub" gives folder "sub"
// with state 6. Speed "2 5 00" reads 2500 because blanks are skipped. "x" reads 0. Text after an
// entry's last "#", such as "ignored", is not an item. "trailing text" after the last "@" is not
// an entry either.
TEST(UpdateList, EntriesFieldsAndCounters)
{
    SessionState s;
    s.uList = QStringLiteral("@#@ Upd A # %sub # 2 5 00 # some info #"
                             "a.zip 10 1 P AAAAAA first#b.zip 20 2 T BBBBBB second#ignored@"
                             "B#d#x#i#@"
                             "C#e#1#j#c.zip 30 -1 P CCCCCC third#@trailing text");
    // A file left from an earlier session with state 2 is replaced: file 1 ends up as a.zip with
    // state 0.
    s.files.append(FileEntry{});  // left from an earlier session
    s.files.at(1).state = 2;
    ParseUpdateList(s);

    ASSERT_EQ(s.updates.size(), 3);
    ASSERT_EQ(s.files.size(), 3);

    const UpdateEntry &a = s.updates.at(1);
    EXPECT_EQ(a.name, QStringLiteral("Upd A"));
    EXPECT_EQ(a.dir, QStringLiteral("sub"));
    EXPECT_EQ(a.state, 6);
    EXPECT_EQ(a.goodSpeed, 2500);
    EXPECT_EQ(a.info, QStringLiteral("some info"));
    EXPECT_EQ(a.firstFile, 1);
    EXPECT_EQ(a.fileCount, 2);

    // Entry A owns files 1 and 2, so the next free index is 3.
    const UpdateEntry &b = s.updates.at(2);  // no files: points at the next update's first
    EXPECT_EQ(b.goodSpeed, 0);
    EXPECT_EQ(b.state, 0);
    EXPECT_EQ(b.firstFile, 3);
    EXPECT_EQ(b.fileCount, 0);

    EXPECT_EQ(s.updates.at(3).firstFile, 3);
    EXPECT_EQ(s.updates.at(3).fileCount, 1);
    EXPECT_EQ(s.files.at(1).name, QStringLiteral("a.zip"));
    EXPECT_EQ(s.files.at(1).state, 0);
    EXPECT_EQ(s.files.at(2).descr, QStringLiteral("second"));
    EXPECT_EQ(s.files.at(3).name, QStringLiteral("c.zip"));
}

// One leading "%" after trimming is removed and sets state 6, so "%%abc" keeps one "%". A "%"
// anywhere else stays in place and leaves state 0.
TEST(UpdateList, DirPercent)
{
    const struct { const char *field, *dir; int state; } cases[] = {
        {"%abc", "abc", 6}, {"%%abc", "%abc", 6}, {" %abc", "abc", 6}, {"abc", "abc", 0}, {"", "", 0},
        {"a%b", "a%b", 0},
    };
    for (const auto &c : cases) {
        const SessionState s = parsed(QStringLiteral("000U#%1#0#i#@").arg(QLatin1String(c.field)));
        ASSERT_EQ(s.updates.size(), 1) << c.field;
        EXPECT_EQ(s.updates.at(1).dir, QLatin1String(c.dir)) << c.field;
        EXPECT_EQ(s.updates.at(1).state, c.state) << c.field;
    }
}

// The skipped characters are never read, even when they are "@", "#" or the site list's marker, so
// the first entry is still "U".
TEST(UpdateList, FirstThreeCharactersAreNeverRead)
{
    for (const char *prefix : {"@@@", "###", "#@&"}) {
        const SessionState s = parsed(QLatin1String(prefix) + QStringLiteral("U#d#0#i#f 1 2 P TAGTAG d#@"));
        ASSERT_EQ(s.updates.size(), 1) << prefix;
        EXPECT_EQ(s.updates.at(1).name, QStringLiteral("U")) << prefix;
        EXPECT_EQ(s.files.size(), 1) << prefix;
    }
}

// Text shorter than four characters holds no entry, and text without a closing "@" is not read at
// all, so "@@@U#d#0#i#" and "abcdef" give nothing without an error. The tables from an earlier
// session are still cleared.
TEST(UpdateList, NoUpdates)
{
    for (const char *list : {"", "@@", "@@@", "@@@U#d#0#i#", "abcdef"}) {
        SessionState s;
        s.uList = QLatin1String(list);
        s.updates.append(UpdateEntry{});
        s.files.append(FileEntry{});
        ParseUpdateList(s);
        EXPECT_EQ(s.updates.size(), 0) << list;
        EXPECT_EQ(s.files.size(), 0) << list;
    }
}

// Form faults give 5 and range faults give 6. An entry needs four "#" before its "@", and an "@"
// straight after another "@" is an empty entry. An item needs three blanks, and tabs do not count
// as blanks. 3E9 exceeds the 32-bit range, and 2147483648 is 2^31. 32768 and &HFFFF (65535) exceed
// 16 bits. -32768.5 ties to -32768 and passes, so only item 2's -32769 fails.
TEST(UpdateList, CuttingFaults)
{
    const char *good = "U#d#0#i#f 1 2 P TAGTAG d#@";
    const struct { QString list; int number; const char *text; } cases[] = {
        {QStringLiteral("000U#d#0@"), 5, "update list, entry 1: fewer than four '#'"},
        {QStringLiteral("000U@"), 5, "update list, entry 1: fewer than four '#'"},
        {QStringLiteral("000") + QLatin1String(good) + QStringLiteral("V#d#0@"), 5,
         "update list, entry 2: fewer than four '#'"},
        {QStringLiteral("000@"), 5, "update list, entry 1: empty entry"},
        {QStringLiteral("000") + QLatin1String(good) + QStringLiteral("@"), 5, "update list, entry 2: empty entry"},
        {QStringLiteral("000U#d#0#i##@"), 5, "update list, entry 1, file item 1: empty or blank item"},
        {QStringLiteral("000U#d#0#i#f 1 2 P TAGTAG d#   #@"), 5, "update list, entry 1, file item 2: empty or blank item"},
        {QStringLiteral("000U#d#0#i#f 1 2#@"), 5, "update list, entry 1, file item 1: fewer than three blanks"},
        {QStringLiteral("000U#d#0#i#f#@"), 5, "update list, entry 1, file item 1: fewer than three blanks"},
        {QStringLiteral("000U#d#0#i#f\t1\t2\tP#@"), 5, "update list, entry 1, file item 1:"},
        {QStringLiteral("000U#d#3E9#i#@"), 6, "update list, entry 1: good speed: 3000000000 out of range"},
        {QStringLiteral("000U#d#0#i#f 2147483648 2 P TAGTAG d#@"), 6, "entry 1, file item 1: size: 2147483648"},
        {QStringLiteral("000U#d#0#i#f 1 32768 P TAGTAG d#@"), 6, "entry 1, file item 1: checksum: 32768"},
        {QStringLiteral("000U#d#0#i#f 1 &HFFFF P TAGTAG d#@"), 6, "entry 1, file item 1: checksum: 65535"},
        {QStringLiteral("000U#d#0#i#f 1 -32768.5 P TAGTAG d#g 1 -32769 P TAGTAG d#@"), 6,
         "entry 1, file item 2: checksum: -32769"},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(FailsWith([&] { parsed(c.list); }, c.number, QLatin1String(c.text))) << c.list.toStdString();
}

// Parsing is not undone on a fault: update V and its good item stay. The faulty item h is already
// in the file table with size 9, while V's fileCount stays 1. Entry W is never reached.
TEST(UpdateList, FaultKeepsWhatWasParsed)
{
    SessionState s;
    s.uList = QStringLiteral("000U#d#0#i#f 1 2 P TAGTAG d#@V#e#7#j#g 5 3 P TAGTAG d#h 9 4#@W#x#0#y#@");
    EXPECT_TRUE(FailsWith([&] { ParseUpdateList(s); }, 5, QStringLiteral("entry 2, file item 2")));
    ASSERT_EQ(s.updates.size(), 2);
    EXPECT_EQ(s.updates.at(2).name, QStringLiteral("V"));
    EXPECT_EQ(s.updates.at(2).goodSpeed, 7);
    EXPECT_EQ(s.updates.at(2).fileCount, 1);  // the faulty item is not counted
    ASSERT_EQ(s.files.size(), 3);
    EXPECT_EQ(s.files.at(2).name, QStringLiteral("g"));
    EXPECT_EQ(s.files.at(3).name, QStringLiteral("h"));  // cut up to the missing blank
    EXPECT_EQ(s.files.at(3).size, 9);
}

// Refused names are "." and "..", any "/" or "\\", and control characters including tab and 0x7f.
// Each bad name follows an accepted item, so the message names file item 2.
TEST(UpdateList, UnsafeFileNames)
{
    // "a\x01" "b": two literals, so the b is not read as a hex digit.
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
    const char *names[] = {".", "..", "a/b", "/etc", "..\\x", "a\\b", "\tname", "a\x01" "b", "a\x1f", "a\x7f"};
    for (const char *name : names) {
        const QString list = oneUpdate(QStringLiteral("ok.zip 1 1 P TAGTAG d#") + QLatin1String(name)
                                       + QStringLiteral(" 1 1 P TAGTAG d#"));
        EXPECT_TRUE(FailsWith([&] { parsed(list); }, 5,
                              QStringLiteral("update list, entry 1, file item 2: unsafe file name")))
            << name;
    }
}

// Names and texts that would write a session file, split a record of
// part.log, ELENCO.VRT, LISTA or rep.log, or forge the result string.
TEST(UpdateList, UnsafeNamesAndTexts)
{
    // Session file names are compared ignoring case, and names built as a session file name, a
    // middle part and ".tmp" are refused. Within one update, names equal ignoring case are
    // refused, non-ASCII letters included. "," and "$!$" are refused in names, as are names that
    // Windows-1252 cannot encode. Update names, folders, tags and descriptions refuse control
    // characters and "$!$".
    const struct { QString list; const char *text; } cases[] = {
        // The session's own files and the journal's temporaries, any case.
        {oneUpdate(QStringLiteral("part.log 1 1 P TAGTAG d#")), "file item 1: unsafe file name \"part.log\" (a file the session writes itself)"},
        {oneUpdate(QStringLiteral("a 1 1 P TAGTAG d#REP.LOG 1 1 P TAGTAG d#")), "file item 2: unsafe file name \"REP.LOG\""},
        {oneUpdate(QStringLiteral("Velto.Ok 1 1 P TAGTAG d#")), "file item 1: unsafe file name"},
        {oneUpdate(QStringLiteral("elenco.vrt 1 1 P TAGTAG d#")), "file item 1: unsafe file name"},
        {oneUpdate(QStringLiteral("Lista 1 1 P TAGTAG d#")), "file item 1: unsafe file name"},
        {oneUpdate(QStringLiteral("part.log.4242.0.tmp 1 1 P TAGTAG d#")), "file item 1: unsafe file name"},
        {oneUpdate(QStringLiteral("PART.LOG..TMP 1 1 P TAGTAG d#")), "file item 1: unsafe file name"},
        // Two names of one update that differ only in case.
        {oneUpdate(QStringLiteral("A.ZIP 1 1 P TAGTAG d#B.ZIP 1 1 P TAGTAG d#a.zip 1 1 P TAGTAG d#")),
         "file item 3: unsafe file name \"a.zip\" (differs only in case from file item 1 \"A.ZIP\")"},
        {oneUpdate(QStringLiteral("\u00C8.ZIP 1 1 P TAGTAG d#\u00E8.zip 1 1 P TAGTAG d#")), "file item 2: unsafe file name"},
        // The journal's separator, the result's separator, names outside the code page.
        {oneUpdate(QStringLiteral("A,B.ZIP 1 1 P TAGTAG d#")), "file item 1: unsafe file name \"A,B.ZIP\""},
        {oneUpdate(QStringLiteral("A$!$B 1 1 P TAGTAG d#")), "file item 1: unsafe file name \"A$!$B\""},
        {oneUpdate(QStringLiteral("\u0416.ZIP 1 1 P TAGTAG d#")), "file item 1: unsafe file name \"\u0416.ZIP\" (not in the code page WINDOWS-1252)"},
        // Control characters and "$!$" in every text that reaches a file or the result.
        {QStringLiteral("000U\r\nX#d#0#i#@"), "update list, entry 1: unsafe update name \"U??X\""},
        {QStringLiteral("000U$!$X#d#0#i#@"), "update list, entry 1: unsafe update name \"U$!$X\""},
        {QStringLiteral("000U#d\tx#0#i#@"), "update list, entry 1: unsafe folder \"d?x\""},
        {QStringLiteral("000U#%a$!$#0#i#@"), "update list, entry 1: unsafe folder \"a$!$\""},
        {oneUpdate(QStringLiteral("A 1 1 P TA\nTAG d#")), "file item 1: unsafe tag \"TA?TAG\""},
        {oneUpdate(QStringLiteral("A 1 1 P T$!$AG d#")), "file item 1: unsafe tag \"T$!$AG\""},
        {oneUpdate(QStringLiteral("A 1 1 P TAGTAG one\r\ntwo#")), "file item 1: unsafe description \"one??two\""},
        {oneUpdate(QStringLiteral("A 1 1 P TAGTAG \tx#")), "file item 1: unsafe description \"?x\""},
        {oneUpdate(QStringLiteral("A 1 1 P TAGTAG x\x7f#")), "file item 1: unsafe description"},
        {oneUpdate(QStringLiteral("A 1 1 P TAGTAG a$!$b#")), "file item 1: unsafe description \"a$!$b\""},
        // C1 control characters (U+0080..U+009F, the terminal's CSI U+009B
        // among them) as C0 ones, shown as "?" in the message.
        {QStringLiteral("000U\u009B2JX#d#0#i#@"), "update list, entry 1: unsafe update name \"U?2JX\""},
        {QStringLiteral("000U#d\u0085x#0#i#@"), "update list, entry 1: unsafe folder \"d?x\""},
        {oneUpdate(QStringLiteral("A\u0080.ZIP 1 1 P TAGTAG d#")), "file item 1: unsafe file name \"A?.ZIP\""},
        {oneUpdate(QStringLiteral("A 1 1 P TA\u009fTAG d#")), "file item 1: unsafe tag \"TA?TAG\""},
        {oneUpdate(QStringLiteral("A 1 1 P TAGTAG one\u009B31mtwo#")), "file item 1: unsafe description \"one?31mtwo\""},
    };
    // fromUtf8 is needed because the expected texts hold non-ASCII characters written as UTF-8 in
    // plain literals.
    for (const auto &c : cases)
        EXPECT_TRUE(FailsWith([&] { parsed(c.list); }, 5, QString::fromUtf8(c.text))) << c.list.toStdString();
}

// What stays accepted: identical names, names that only contain a session
// file's name, an empty folder, "$" and "!" apart, control-free 8-bit text.
TEST(UpdateList, AcceptedNearMisses)
{
    // Here "U$!" passes because "$!" is not "$!$". A bare "%" gives an empty folder with state 6.
    // An exact duplicate "A.ZIP" item is accepted. "part.log.tmp" lacks the middle part that the
    // temporary names have. Windows-1252 can encode è and €.
    const SessionState s = parsed(QStringLiteral("000U$!#%#0#i$!$#A.ZIP 1 1 P TAGTAG d#A.ZIP 1 1 P TAGTAG d#"
                                                 "part.log.tmp 1 1 P TAGTAG d#XLISTA 1 1 P $!TAG d$ !$#"
                                                 "\u00E8\u20AC.ZIP 1 1 T TAGTAG caf\u00E8 \u203A\u00A0\u00A0x#@"
                                                 "V#d#0#i#a.zip 1 1 P TAGTAG d#@"));
    ASSERT_EQ(s.updates.size(), 2);
    EXPECT_EQ(s.updates.at(1).name, QStringLiteral("U$!"));
    EXPECT_EQ(s.updates.at(1).dir, QString());
    EXPECT_EQ(s.updates.at(1).info, QStringLiteral("i$!$"));  // the info field goes nowhere
    // Every item counts, the duplicate A.ZIP included.
    EXPECT_EQ(s.updates.at(1).fileCount, 5);
    EXPECT_EQ(s.files.at(3).name, QStringLiteral("part.log.tmp"));
    // The tag is the six characters after the fourth blank, trailing blank included.
    EXPECT_EQ(s.files.at(4).tag, QStringLiteral("$!TAG "));
    EXPECT_EQ(s.files.at(4).descr, QStringLiteral("d$ !$"));
    EXPECT_EQ(s.files.at(5).name, QStringLiteral("\u00E8\u20AC.ZIP"));
    // U+203A is what byte 0x9B of Windows-1252 stands for: printable, accepted.
    EXPECT_EQ(s.files.at(5).descr, QStringLiteral("caf\u00E8 \u203A\u00A0\u00A0x"));
    EXPECT_EQ(s.files.at(6).name, QStringLiteral("a.zip"));  // another update may use another case
}

// The download folder is flat: one name (letter case ignored) listed twice
// must be one file, or the later download would overwrite the earlier copy.
TEST(UpdateList, OneNameIsOneFileAcrossTheList)
{
    // These digests are appended to the info field; the tests compare them only as text.
    const QString dA = QStringLiteral(" sha256=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const QString dB = QStringLiteral(" sha256=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The same file in two updates, another case, kind, tag or description: accepted.
    const SessionState same = parsed(QStringLiteral("000A#a#0#i") + dA + QStringLiteral("#S.DLL 10 5 P TAG001 uno#@"
                                                    "B#b#0#i") + dA + QStringLiteral("#s.dll 10 5 T TAG002 due#@"));
    // Both copies stay in the table, one per update, because size, checksum and digest match.
    ASSERT_EQ(same.files.size(), 2);
    EXPECT_EQ(same.files.at(2).name, QStringLiteral("s.dll"));

    // This suffix is shared by every expected message in which one name resolves to two different
    // files.
    const QString moved = QStringLiteral(": file \"S.DLL\" is also file item 2 of entry 1 (\"A\") with another size, "
                                         "checksum or digest (both would be one file in the download folder)");
    // Each case changes one thing: the size (10 against 11), the checksum (5 against 6, or -1 on
    // one side only), or the digests (present on one side only, or different lists). A comma joins
    // two digests in one info field, and the later update is the one refused.
    const struct { QString list; QString text; } cases[] = {
        {QStringLiteral("000A#a#0#i#X 1 1 P TAG001 x#S.DLL 10 5 P TAG001 uno#@B#b#0#i#Y 1 1 P TAG001 y#S.DLL 11 5 P TAG001 uno#@"),
         QStringLiteral("update list, entry 2, file item 2") + moved},
        {QStringLiteral("000A#a#0#i#X 1 1 P TAG001 x#S.DLL 10 5 P TAG001 uno#@B#b#0#i#s.dll 10 6 P TAG001 uno#@"),
         QStringLiteral("update list, entry 2, file item 1: file \"s.dll\" is also file item 2 of entry 1")},
        // A checksum or a digest on one side only is not the same description.
        {QStringLiteral("000A#a#0#i#X 1 1 P TAG001 x#S.DLL 10 5 P TAG001 uno#@B#b#0#i#S.DLL 10 -1 P TAG001 uno#@"),
         QStringLiteral("update list, entry 2, file item 1") + moved},
        {QStringLiteral("000A#a#0#i") + dB + "," + dB.mid(8) + QStringLiteral("#X 1 1 P TAG001 x#S.DLL 10 5 P TAG001 uno#@"
                        "B#b#0#i#S.DLL 10 5 P TAG001 uno#@"),
         QStringLiteral("update list, entry 2, file item 1") + moved},
        {QStringLiteral("000A#a#0#i") + dB + "," + dB.mid(8) + QStringLiteral("#X 1 1 P TAG001 x#S.DLL 10 5 P TAG001 uno#@"
                        "B#b#0#i") + dA + QStringLiteral("#S.DLL 10 5 P TAG001 uno#@"),
         QStringLiteral("update list, entry 2, file item 1") + moved},
        // Two cases of a name within one update stay refused when another update listed it first.
        {QStringLiteral("000A#a#0#i#S.DLL 10 5 P TAG001 uno#@B#b#0#i#s.dll 10 5 P TAG001 uno#S.DLL 10 5 P TAG001 uno#@"),
         QStringLiteral("update list, entry 2, file item 2: unsafe file name \"S.DLL\" (differs only in case from file "
                        "item 1 \"s.dll\")")},
        // Within one update too, once its digests are given.
        {oneUpdate(QStringLiteral("X 1 1 P TAG001 x#S.DLL 10 5 P TAG001 uno#S.DLL 12 5 P TAG001 uno#")),
         QStringLiteral("update list, entry 1, file item 3: file \"S.DLL\" is also file item 2 of entry 1 (\"U\")")},
    };
    // Each case parses a fresh state, so one failure does not leak into the next.
    for (const auto &c : cases)
        EXPECT_TRUE(FailsWith([&] { parsed(c.list); }, 5, c.text)) << c.list.toStdString();
}

// At most 32767 updates are allowed; the 32768th fails with 6 and the first 32767 stay. The file
// limit counts across the whole list, so one file more in a second update fails in entry 2.
TEST(UpdateList, CountLimits)
{
    const QString entry = QStringLiteral("U#d#0#i#@");
    // "000" fills the three skipped characters, and each repeated entry closes with its own "@".
    QString list = QStringLiteral("000") + entry.repeated(32767);
    EXPECT_EQ(parsed(list).updates.size(), 32767);
    list += entry;
    SessionState s;
    s.uList = list;
    EXPECT_TRUE(FailsWith([&] { ParseUpdateList(s); }, 6, QStringLiteral("update list: more than 32767 updates")));
    EXPECT_EQ(s.updates.size(), 32767);

    const QString item = QStringLiteral("f 1 2 P TAGTAG d#");
    QString files = QStringLiteral("000U#d#0#i#") + item.repeated(32767) + QStringLiteral("@");
    const SessionState full = parsed(files);
    EXPECT_EQ(full.files.size(), 32767);
    EXPECT_EQ(full.updates.at(1).fileCount, 32767);
    files += QStringLiteral("V#d#0#i#") + item + QStringLiteral("@");
    EXPECT_TRUE(FailsWith([&] { parsed(files); }, 6,
                          QStringLiteral("update list, entry 2, file item 1: more than 32767 files")));
}
