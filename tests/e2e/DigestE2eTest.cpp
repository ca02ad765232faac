// Digests end to end: a mirror that swaps a file, the RequireDigest setting,
// and lists written by `veltoweb list` downloaded by real sessions from
// `veltoweb serve` of the same folders.
#include "E2eRun.h"

#include "text/CodePage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace veltoweb::e2e;

namespace {

// The digest as lowercase hex, 64 characters for the 32 bytes of SHA-256, the form the lists carry
// after sha256=.
QString hexSha256(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

// Same size and 8-bit sum as b, other bytes.
QByteArray swapped(QByteArray b)
{
    // +3 at byte 100 and -3 at byte 200 cancel in a sum modulo 256: bytes 10 and 20 become 13 and
    // 17, still 30 together. The char wrap is modulo 256 too, so it keeps the sum. b needs at
    // least 201 bytes; the caller passes 300,000.
    b[100] = static_cast<char>(b[100] + 3);
    b[200] = static_cast<char>(b[200] - 3);
    return b;
}

// Parent folders are made first because the site trees (site/agg02/extra, città/nüovo) do not
// exist yet. Truncate lets one path be rewritten for every case. A failing ASSERT here leaves only
// this helper, not the test.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Replaces the whole Velto.ini in the settings folder the runs use (their XDG_CONFIG_HOME), so any
// other setting written there before is gone. Only runs started after this call see it.
void requireDigest(const QString &configPath)
{
    writeBytes(configPath + QStringLiteral("/Velto.ini"), "[Parametri]\nRequireDigest=true\n");
}

// The result is the first line of standard output; empty output gives an empty string.
QString resultLine(const QByteArray &out) { return QString::fromUtf8(out.split('\n').value(0)); }

}  // namespace

// The mirror serves, in place of SETUP.EXE, a file of the same size and the
// same 8-bit sum: with digests the session reports CHECKSUM for it and hands
// nothing to the installer; the update's other file is fine.
TEST_F(E2eTest, SwappedFileIsReportedAsChecksumWithDigests)
{
    const QByteArray setup = Pattern(300000, 5), data = Pattern(4000, 9);
    // Guard: if the swap changed the 8-bit sum, the old checksum alone would catch it and the test
    // would prove nothing about digests.
    ASSERT_EQ(Checksum(swapped(setup)), Checksum(setup));
    // The mirror serves the swapped bytes while the list below carries the digest of the real
    // ones.
    server.serve("/m/agg/SETUP.EXE", swapped(setup).toStdString());
    server.serve("/m/agg/DATI.DAT", data.toStdString());
    // The fields are name, folder, good speed and info. The sha256= word follows the info with one
    // digest per file, in item order and joined by commas. "#@" closes the update, which the
    // result reports as AGG.
    const QString uList = QStringLiteral("UPDAGG#agg#0#build 7 sha256=") + hexSha256(setup) + "," + hexSha256(data)
                          + "#" + Item("SETUP.EXE", setup.size(), Checksum(setup), "P", "SET001", "Installazione")
                          + "#" + Item("DATI.DAT", data.size(), Checksum(data), "T", "DAT001", "Dati") + "#@";

    // The site list names one mirror, so the files are asked for as /m/agg/SETUP.EXE and
    // /m/agg/DATI.DAT.
    ProgramRun &r = session(uList, QStringLiteral("x#@&mirror=") + url("/m") + "&");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString result = resultLine(r.out);
    // 304,000 = 300,000 + 4,000: both files arrived whole; PARZIALE because one of them failed its
    // digest.
    EXPECT_TRUE(result.contains(QStringLiteral("@PARZIALE@AGG@304,000@"))) << qPrintable(result);
    // Per file: name, listed size, received size, outcome. SETUP.EXE fails while DATI.DAT, whose
    // digest matches, is OK.
    EXPECT_TRUE(result.contains(QStringLiteral("@SETUP.EXE@300,000@300,000@CHECKSUM@DATI.DAT@4,000@4,000@OK@@@")))
        << qPrintable(result);
    // rep.log is read as Latin-1 and its lines end in CRLF.
    EXPECT_TRUE(QString::fromLatin1(down("rep.log")).contains(
        QStringLiteral("       SETUP.EXE               300,000          300,000   Errore (Checksum)\r\n")));
    // None of the files the installer takes is written: ELENCO.VRT, LISTA and velto.ok stay
    // absent.
    EXPECT_FALSE(downExists("ELENCO.VRT"));
    EXPECT_FALSE(downExists("LISTA"));
    EXPECT_FALSE(downExists("velto.ok"));
    EXPECT_FALSE(down("part.log").isEmpty());  // journalled like any checksum error

    // Without digests the swap goes unnoticed (as it always did); with
    // RequireDigest on, such a list is refused before anything is fetched.
    const QString plain = QStringLiteral("UPDAGG#agg#0#build 7#")
                          + Item("SETUP.EXE", setup.size(), Checksum(setup), "P", "SET001", "Installazione") + "#@";
    // From here on every run of this test has RequireDigest on.
    requireDigest(configPath);
    // The request count and the folder listing are taken before the run, to show afterwards that
    // the refusal fetched and wrote nothing.
    const size_t before = server.requests().size();
    const QStringList entries = downEntries();
    ProgramRun &refused = session(plain, QStringLiteral("x#@&mirror=") + url("/m") + "&");
    // Exit 2 and error 5, naming entry 1 of the list because its info lacks the sha256= word.
    // Standard output stays empty: there is no result line at all.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.startsWith("veltoweb: error 5: update list, entry 1: no sha256= word"))
        << refused.err.toStdString();
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(downEntries(), entries);
}

// A vendor's folders and description file: `veltoweb list` writes the list,
// `veltoweb serve` serves the same folders, and a session with RequireDigest
// on downloads every file cleanly.
TEST_F(E2eTest, ListWrittenByVeltowebListIsDownloadedCleanly)
{
    const QString site = tmp.filePath(QStringLiteral("site"));
    // readme is 9 bytes (7 letters plus CRLF). empty has 0 bytes and checksum 0, listed below as
    // "VUOTO.DAT 0 0".
    const QByteArray prog = Pattern(700000, 1), tab = Pattern(12345, 2), readme = QByteArray("Leggimi\r\n"),
                     empty, nested = Pattern(999, 3);
    writeBytes(site + "/agg01/PROGRAMMA.EXE", prog);
    writeBytes(site + "/agg01/TABELLE.DBF", tab);
    // LEGGIMI.TXT lies at the site root: the description's UPDATE NOTE gives "-" as its folder,
    // and the list writes that as an empty folder field ("NOTE##0#").
    writeBytes(site + "/LEGGIMI.TXT", readme);
    writeBytes(site + "/agg02/extra/VUOTO.DAT", empty);
    writeBytes(site + "/agg02/extra/ALTRO.BIN", nested);
    const QString desc = tmp.filePath(QStringLiteral("updates.txt"));
    // The description mixes a # comment line, leading spaces, a CRLF ending, a blank line and a
    // non-ASCII "più"; all are accepted. FILE lines give name, kind, tag and an optional
    // description.
    writeBytes(desc, QStringLiteral(
        "# Aggiornamenti di marzo\n"
        "UPDATE AGG01 agg01 5000 versione 4.2\n"
        "FILE PROGRAMMA.EXE P PRG001 Programma principale più nuovo\n"
        "  FILE TABELLE.DBF T TAB Tabelle\r\n"
        "\n"
        "UPDATE NOTE - 0\n"
        "FILE LEGGIMI.TXT X TXT001\n"
        "UPDATE AGG02 agg02/extra 0\n"
        "FILE VUOTO.DAT T VUO001 File vuoto\n"
        "FILE ALTRO.BIN P ALT001 Altro\n").toUtf8());

    // Kept in runs like every run, so the fixture owns the process and its destructor ends it.
    runs.push_back(std::make_unique<ProgramRun>(configPath, QStringList{"list", desc, site}));
    ProgramRun &list = *runs.back();
    list.finish();
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_TRUE(list.err.isEmpty()) << list.err.toStdString();
    // Trimmed to drop the newline that ends the single list line.
    const QString uList = QString::fromUtf8(list.out).trimmed();
    EXPECT_EQ(list.out.count('\n'), 1);
    // Size and checksum are inserted after the name. The tag "TAB" is padded to six characters,
    // hence four spaces before "Tabelle". The chained arg calls fill the lowest remaining %n, and
    // the second literal starts again at %1.
    EXPECT_EQ(uList, QStringLiteral("UPDAGG01#agg01#5000#versione 4.2 sha256=%1,%2#"
                                    "PROGRAMMA.EXE 700000 %3 P PRG001 Programma principale più nuovo#"
                                    "TABELLE.DBF 12345 %4 T TAB    Tabelle#@"
                                    "NOTE##0#sha256=%5#LEGGIMI.TXT 9 %6 X TXT001#@")
                         .arg(hexSha256(prog), hexSha256(tab))
                         .arg(Checksum(prog))
                         .arg(Checksum(tab))
                         .arg(hexSha256(readme))
                         .arg(Checksum(readme))
                         + QStringLiteral("AGG02#agg02/extra#0#sha256=%1,%2#VUOTO.DAT 0 0 T VUO001 File vuoto#"
                                          "ALTRO.BIN 999 %3 P ALT001 Altro#@")
                               .arg(hexSha256(empty), hexSha256(nested))
                               .arg(Checksum(nested)));

    // serve prints its base URL, ending in "/", on standard output; waiting for "/\n" means it is
    // listening.
    runs.push_back(std::make_unique<ProgramRun>(configPath, QStringList{"serve", site}));
    ProgramRun &serve = *runs.back();
    ASSERT_TRUE(serve.waitForOut("/\n")) << serve.err.toStdString();
    const QString base = QString::fromUtf8(serve.out).trimmed().chopped(1);  // no trailing "/"

    // With RequireDigest on, the session would refuse the list if `veltoweb list` had left out any
    // digest.
    requireDigest(configPath);
    ProgramRun &r = session(uList, QStringLiteral("x#@&vendor=") + base + "&");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString result = resultLine(r.out);
    EXPECT_FALSE(result.contains(QStringLiteral("PARZIALE"))) << qPrintable(result);
    EXPECT_FALSE(result.contains(QStringLiteral("INTERRUZIONE"))) << qPrintable(result);
    // 712,345 = 700,000 + 12,345 for AGG01; NOTE is 9 bytes and AGG02 is 0 + 999.
    EXPECT_TRUE(result.contains(QStringLiteral("@SUCCESSO@AGG01@712,345@"))) << qPrintable(result);
    EXPECT_TRUE(result.contains(QStringLiteral("@NOTE@9@"))) << qPrintable(result);
    EXPECT_TRUE(result.contains(QStringLiteral("@AGG02@999@"))) << qPrintable(result);
    EXPECT_EQ(down("PROGRAMMA.EXE"), prog);
    EXPECT_EQ(down("TABELLE.DBF"), tab);
    EXPECT_EQ(down("LEGGIMI.TXT"), readme);
    EXPECT_EQ(down("ALTRO.BIN"), nested);
    // down() cannot tell an empty file from a missing one, so the empty file is checked by
    // existence.
    EXPECT_TRUE(downExists("VUOTO.DAT"));
    // LISTA names the files of kinds P and T in list order with CRLF; LEGGIMI.TXT, of kind X, is
    // downloaded but not listed.
    EXPECT_EQ(down("LISTA"), "PROGRAMMA.EXE\r\nTABELLE.DBF\r\nVUOTO.DAT\r\nALTRO.BIN\r\n");
    EXPECT_TRUE(downExists("velto.ok"));
}

// Faults of the description or the folders: exit 2, nothing on standard
// output, the description file's line named on standard error.
TEST_F(E2eTest, ListRefusesBadInputNamingTheLine)
{
    // The site holds A.BIN, a part.log and a folder CARTELLA for the cases below; B.BIN is left
    // absent for the "cannot read" case.
    const QString site = tmp.filePath(QStringLiteral("site"));
    writeBytes(site + "/agg/A.BIN", "aaa");
    writeBytes(site + "/agg/part.log", "x");
    QDir().mkpath(site + "/agg/CARTELLA");
    // Each case pairs a description with the expected standard error after "veltoweb: list:
    // <description path>"; SITE is replaced by the site path. The match is a prefix, so the
    // system's reason after "cannot read ...: " and the rest of "must be" are not pinned.
    const struct { const char *text; const char *error; } cases[] = {
        {"UPDATE U agg 0\nFILE A.BIN P TAG001 uno\nFILE B.BIN P TAG002 due\n",
         ", line 3: cannot read SITE/agg/B.BIN: "},
        {"UPDATE U agg 0\nFILE A.BIN P TAG0017 uno\n", ", line 2: tag \"TAG0017\" is longer than six characters"},
        {"UPDATE U agg 0\nFILE part.log P TAG001 giornale\n",
         ", line 2: unsafe file name \"part.log\" (a file the session writes itself)"},
        {"UPDATE U agg 0\nFILE .. P TAG001 su\n", ", line 2: unsafe file name \"..\""},
        {"UPDATE U agg 0\nFILE A,BIN P TAG001 virgola\n", ", line 2: unsafe file name \"A,BIN\""},
        {"UPDATE U agg 0\nFILE A.BIN P TAG001 uno\nFILE a.bin P TAG001 uno\n",
         ", line 3: file name \"a.bin\" differs only in case from \"A.BIN\" on line 2"},
        {"UPDATE U agg 0\nFILE Ω.BIN P TAG001 omega\n", ", line 2: unsafe file name \"Ω.BIN\" (not in the code page"},
        {"UPDATE U agg 0\nFILE CARTELLA P TAG001 cartella\n", ", line 2: SITE/agg/CARTELLA is not a plain file"},
        {"UPDATE U agg 0\nFILE A.BIN P TAG001 uno # due\n", ", line 2: \"#\" in a field"},
        {"UPDATE U@2 agg 0\n", ", line 1: \"@\" in a field"},
        {"UPDATE U agg 0\nFILE A.BIN P TAG001 costa $!$ poco\n", ", line 2: a control character or \"$!$\""},
        {"UPDATE U agg 0\nFILE A.BIN P TAG001 tab\there\n", ", line 2: a control character"},
        {"UPDATE U agg 0 sha256=abc\n", ", line 1: \"sha256=abc\": the sha256= word is written by veltoweb list itself"},
        // C1 control characters (UTF-8 of U+009B and U+0085) as C0 ones; a
        // sha256= glued to a word by a no-break space.
        {"UPDATE U agg 0\nFILE A.BIN P TAG001 costa \xc2\x9b" "31m poco\n", ", line 2: a control character"},
        {"UPDATE U\xc2\x85V agg 0\n", ", line 1: a control character"},
        {"UPDATE U agg 0 build\xc2\xa0sha256=abc\n",
         ", line 1: \"build\xc2\xa0sha256=abc\": the sha256= word is written by veltoweb list itself"},
        {"UPDATE U ../agg 0\n", ", line 1: folder \"../agg\" must be"},
        {"UPDATE U agg 1e3\n", ", line 1: good speed \"1e3\" is not a whole number"},
        {"UPDATE U agg\n", ", line 1: UPDATE needs a name, a folder and a good speed"},
        {"FILE A.BIN P TAG001 uno\n", ", line 1: FILE before any UPDATE"},
        {"UPDATE U agg 0\nFILE A.BIN PX TAG001 uno\n", ", line 2: kind \"PX\" is not one character"},
        {"UPDATE U agg 0\nFILE A.BIN P\n", ", line 2: FILE needs a name, a kind and a tag"},
        {"UPDATE U agg 0\nFILE A%20.BIN P TAG001 uno\n", ", line 2: file name \"A%20.BIN\" holds \"%\""},
        {"update U agg 0\n", ", line 1: \"update\" is neither UPDATE nor FILE"},
    };
    // One description file is rewritten for every case.
    const QString desc = tmp.filePath(QStringLiteral("d.txt"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        writeBytes(desc, QByteArray(c.text));
        runs.push_back(std::make_unique<ProgramRun>(configPath, QStringList{"list", desc, site}));
        ProgramRun &r = *runs.back();
        r.finish();
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        const QString expected = QStringLiteral("veltoweb: list: ") + desc + QString::fromUtf8(c.error).replace("SITE", site);
        EXPECT_TRUE(QString::fromUtf8(r.err).startsWith(expected)) << r.err.toStdString();
        // The message is a single line: the bad input must not break it.
        EXPECT_EQ(r.err.count('\n'), 1);
        // C1 bytes of the description must not be echoed to the terminal as they are.
        EXPECT_FALSE(r.err.contains("\xc2\x9b") || r.err.contains("\xc2\x85")) << "a C1 character reached the terminal";
    }
    // A description that cannot be read, and the usage.
    runs.push_back(std::make_unique<ProgramRun>(configPath, QStringList{"list", tmp.filePath("none.txt"), site}));
    // A description file that does not exist: exit 2 and empty standard output.
    runs.back()->finish();
    EXPECT_EQ(runs.back()->exitCode, 2);
    EXPECT_TRUE(runs.back()->out.isEmpty());
    // Without the site folder the program exits 64.
    runs.push_back(std::make_unique<ProgramRun>(configPath, QStringList{"list", desc}));
    runs.back()->finish();
    EXPECT_EQ(runs.back()->exitCode, 64);
}

// Every name `veltoweb list` accepts downloads from `veltoweb serve` of the
// same folders: 8-bit letters of the code page (asked for by their UTF-8
// form, as the server's disk spells them) and the punctuation a URL path
// must escape. The files land under their own names; LISTA holds them in
// the code page.
TEST_F(E2eTest, EveryNameListAcceptsIsDownloadedFromServe)
{
    const QString site = tmp.filePath(QStringLiteral("site"));
    // Names with code-page letters outside ASCII (è, €, ÿ, ß) and URL punctuation the server path
    // must escape; `veltoweb list` refuses names outside the code page, as the Ω case shows.
    const QStringList names = {QStringLiteral("\u00e8.TXT"), QStringLiteral("\u20acuro\u00ff\u00df.DAT"),
                               QStringLiteral("q?\"<>^`{|}[].BIN"), QStringLiteral("a&b=c;d+e'(f)!~*$.BIN"),
                               QStringLiteral("PLAIN.EXE")};
    // The folder itself has non-ASCII letters, so the path the session asks for mixes escaped
    // folder and file parts.
    QString desc = QStringLiteral("UPDATE AGG citt\u00e0/n\u00fcovo 0\n");
    QByteArray lista;
    QList<QByteArray> bodies;
    for (int i = 0; i < names.size(); ++i) {
        // Sizes 1000, 1037, 1074, 1111 and 1148, each from a different pattern offset, so no two
        // files share bytes.
        bodies << Pattern(1000 + 37 * i, i + 1);
        writeBytes(site + QStringLiteral("/citt\u00e0/n\u00fcovo/") + names[i], bodies.last());
        desc += QStringLiteral("FILE %1 P T%2 file\n").arg(names[i]).arg(i);
        // LISTA is expected in code-page bytes, not UTF-8, one name per CRLF line.
        lista += veltoweb::ToCodePage(names[i]) + "\r\n";
    }
    writeBytes(tmp.filePath(QStringLiteral("d.txt")), desc.toUtf8());

    runs.push_back(std::make_unique<ProgramRun>(configPath, QStringList{"list", tmp.filePath(QStringLiteral("d.txt")), site}));
    ProgramRun &list = *runs.back();
    list.finish();
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    runs.push_back(std::make_unique<ProgramRun>(configPath, QStringList{"serve", site}));
    ProgramRun &serve = *runs.back();
    ASSERT_TRUE(serve.waitForOut("/\n")) << serve.err.toStdString();
    const QString base = QString::fromUtf8(serve.out).trimmed().chopped(1);

    // RequireDigest is not set here; the list's digests are still checked where present.
    ProgramRun &r = session(QString::fromUtf8(list.out).trimmed(), QStringLiteral("x#@&vendor=") + base + "&");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(resultLine(r.out).contains(QStringLiteral("@SUCCESSO@AGG@"))) << qPrintable(resultLine(r.out));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(down(names[i]), bodies[i]) << names[i].toStdString();
    EXPECT_EQ(down("LISTA"), lista);
    EXPECT_TRUE(downExists("velto.ok"));
}
