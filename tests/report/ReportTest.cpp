// The session report, the result string, rep.log and the marker velto.ok.
#include "text/CodePage.h"
#include "text/Formats.h"
#include "outputs/Report.h"
#include "FileSizeLimit.h"
#include "Scripted.h"
#include "SessionTables.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>
#include <veltoweb/VeltoWebCtrl.h>

using namespace veltoweb;

using veltoweb::test::FileSizeLimit;

namespace {

// One file of a run: diskSize goes to the "Bytes scaricati" column and size to "Dim. originale";
// state is a FileState value.
struct FileRow {
    const char *name;
    int32_t diskSize;
    int32_t size;
    int state;
};

// The report's exact column header and dashed rule; every report line ends in CRLF.
const QString kHeader = QStringLiteral("       Nome            Bytes scaricati   Dim. originale   Esito \r\n");
const QString kRule = QStringLiteral("       ---------------------------------------------------------\r\n");

class ReportTest : public test::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // Puts velto.ok and rep.log in the test's own temporary directory.
        state().downloadPath = dir.path();
        state().sessionStart = ToDateTime(QDateTime(QDate(2026, 3, 17), QTime(10, 5, 30)));
        // The expected texts take the start as DateTimeText renders it, so locale formatting
        // cannot break the comparisons.
        start = DateTimeText(state().sessionStart);
    }

    // Appends a run result and copies of its finished files.
    void addRun(const char *name, int runState, int32_t bytes, double secs,
                std::initializer_list<FileRow> files)
    {
        UpdateEntry r;
        r.name = QString::fromUtf8(name);
        r.state = runState;
        r.bytesReceived = bytes;
        // Seconds(7) is shown as "7 sec" in both texts.
        r.elapsed = Seconds(secs);
        std::vector<FileEntry> entries;
        for (const FileRow &f : files) {
            FileEntry e;
            e.name = QString::fromUtf8(f.name);
            e.diskSize = f.diskSize;
            e.size = f.size;
            e.state = f.state;
            entries.push_back(e);
        }
        // AddRun appends the run and its file copies to the session tables read by the report.
        test::AddRun(state(), r, entries);
    }

    // Runs BeginReport and FinishReport over the runs added so far.
    void report()
    {
        // BeginReport alone gives the header and "SESSIONE@start@"; FinishReport adds the run
        // sections and consumes the stored runs.
        BeginReport(state());
        FinishReport(state());
    }

    QString headerText() const
    {
        const QString line = QStringLiteral("Sessione del ") + start;
        // The '=' rule has the same length as the first line; e.g. 13 characters of "Sessione del
        // " plus a 19-character time give 32.
        return line + QStringLiteral("\r\n") + QString(line.size(), QLatin1Char('=')) +
               QStringLiteral("\r\n\r\n");
    }

    QString file(const char *name) const { return path(QString::fromLatin1(name)); }

    QString start;
};

TEST_F(ReportTest, OneSuccessfulRunGoldenTexts)
{
    addRun("U1", UpdateState::Complete, 800, 7, {{"F1", 800, 800, FileState::Received}});
    report();

    // resultText joins fields with '@': session, start, section, run name, bytes, time, then name,
    // bytes, size and outcome for each file, and "@@@" closes the last run.
    EXPECT_EQ(state().resultText, QStringLiteral("SESSIONE@") + start + "@SUCCESSO@U1@800@7 sec@F1@800@800@OK@@@");
    EXPECT_EQ(state().reportText,
              headerText() +
                  "Aggiornamenti scaricati con SUCCESSO:\r\n"
                  "\r\n"
                  "   U1\r\n"
                  "     Bytes totali trasferiti:  800\r\n"
                  "     Tempo impiegato        :  7 sec\r\n"
                  "\r\n"
                  "     Elenco file scaricati\r\n"
                  "\r\n" +
                  kHeader + kRule +
                  "       F1                          800              800     Ok\r\n"
                  "\r\n"
                  "\r\n");
    EXPECT_EQ(state().reportRuns, 1);
    // FinishReport empties the stored runs and files, so a later report starts fresh.
    EXPECT_TRUE(state().results.empty());
    EXPECT_TRUE(state().resultFiles.empty());
    // A complete run leaves the marker file.
    EXPECT_TRUE(QFile::exists(file("velto.ok")));
}

TEST_F(ReportTest, ReportLineColumnsMatchTheHeader)
{
    addRun("U1", UpdateState::Complete, 1234567, 7, {{"F1", 1234567, 7654321, FileState::Received}});
    report();
    const QStringList lines = state().reportText.split(QStringLiteral("\r\n"));
    // Lines from split() have no CRLF, so the header is compared without its last two characters.
    const QString header = kHeader.chopped(2);
    const qsizetype h = lines.indexOf(header);
    ASSERT_GE(h, 0);
    // h + 1 is the dashed rule and h + 2 the first file line.
    const QString line = lines.at(h + 2);
    EXPECT_EQ(line.indexOf(QLatin1String("F1")), header.indexOf(QLatin1String("Nome")));
    // Numbers get thousands separators and are right-aligned: "1,234,567" (9 characters) ends
    // where "Bytes scaricati" (15) ends, and "7,654,321" ends where "Dim. originale" (14) ends.
    EXPECT_EQ(line.indexOf(QLatin1String("1,234,567")) + 9, header.indexOf(QLatin1String("Bytes scaricati")) + 15);
    EXPECT_EQ(line.indexOf(QLatin1String("7,654,321")) + 9, header.indexOf(QLatin1String("Dim. originale")) + 14);
    EXPECT_EQ(line.indexOf(QLatin1String("Ok")) - 2, header.indexOf(QLatin1String("Esito")));
}

// One run each: the run's part of resultText after the session part, and the
// lines of its block after the dashed rule.
TEST_F(ReportTest, RunPartsAndFileLines)
{
    // Cases show that a zero size leaves its fields blank, DIM and CHECKSUM name errors,
    // ReceivedCompletion files are dropped from partial runs, Received files are dropped from
    // completed runs, files named LISTA in any case are skipped while LISTA.TXT is kept, and the
    // report column cuts a name to 16 characters.
    struct Case {
        const char *what;
        int runState;
        int32_t bytes;
        std::initializer_list<FileRow> files;
        const char *resultTail;
        const char *fileLines;
    } cases[] = {
        {"file of size 0", UpdateState::Complete, 0,
         {{"EMPTY.TXT", 0, 0, FileState::Received}},
         "SUCCESSO@U@0@7 sec@EMPTY.TXT@@@OK@@@",
         "       EMPTY.TXT                                            Ok\r\n"},
        {"partial normal run", UpdateState::Partial, 190,
         {{"A.ZIP", 100, 100, FileState::Received}, {"B.ZIP", 90, 100, FileState::SizeError}},
         "PARZIALE@U@190@7 sec@A.ZIP@100@100@OK@B.ZIP@90@100@DIM@@@",
         "       A.ZIP                       100              100     Ok\r\n"
         "       B.ZIP                        90              100   Errore (dim)\r\n"},
        {"completion run with a checksum error", UpdateState::Partial, 300,
         {{"A.ZIP", 100, 100, FileState::ReceivedCompletion}, {"C.ZIP", 200, 200, FileState::ChecksumError}},
         "PARZIALE@U@300@7 sec@C.ZIP@200@200@CHECKSUM@@@",
         "       C.ZIP                       200              200   Errore (Checksum)\r\n"},
        {"completed run", UpdateState::Completed, 300,
         {{"A.ZIP", 100, 100, FileState::Received}, {"B.ZIP", 100, 100, FileState::ReceivedCompletion},
          {"C.ZIP", 90, 100, FileState::SizeError}},
         "COMPLETATI@U@300@7 sec@B.ZIP@100@100@OK@C.ZIP@90@100@DIM@@@",
         "       B.ZIP                       100              100     Ok\r\n"
         "       C.ZIP                        90              100   Errore (dim)\r\n"},
        {"LISTA in any case", UpdateState::Complete, 30,
         {{"LISTA", 10, 10, FileState::Received}, {"lista", 10, 10, FileState::Received},
          {"Lista", 10, 10, FileState::SizeError}, {"LISTA.TXT", 10, 10, FileState::Received}},
         "SUCCESSO@U@30@7 sec@LISTA.TXT@10@10@OK@@@",
         "       LISTA.TXT                    10               10     Ok\r\n"},
        {"20-character name", UpdateState::Complete, 5,
         {{"ABCDEFGHIJKLMNOP.XYZ", 5, 5, FileState::Received}},
         "SUCCESSO@U@5@7 sec@ABCDEFGHIJKLMNOP.XYZ@5@5@OK@@@",
         "       ABCDEFGHIJKLMNOP              5                5     Ok\r\n"},
        {"no file listed", UpdateState::Partial, 0,
         {{"A.ZIP", 100, 100, FileState::ReceivedCompletion}},
         "PARZIALE@U@0@7 sec@@@",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every output is cleared because the texts would otherwise carry the previous case's
        // report.
        state().results.clear();
        state().resultFiles.clear();
        state().reportText.clear();
        state().resultText.clear();
        addRun("U", c.runState, c.bytes, 7, c.files);
        report();

        EXPECT_EQ(state().resultText, QStringLiteral("SESSIONE@") + start + "@" + c.resultTail);
        const QString bytesLine = QStringLiteral("     Bytes totali trasferiti:  ") +
                                  (c.bytes ? QString::number(c.bytes) : QString()) + "\r\n";
        EXPECT_TRUE(state().reportText.contains(bytesLine)) << state().reportText.toStdString();
        const qsizetype rule = state().reportText.indexOf(kRule);
        ASSERT_GE(rule, 0);
        // Everything after the rule is the file lines and then the block's two closing CRLFs.
        EXPECT_EQ(state().reportText.mid(rule + kRule.size()).toStdString(),
                  std::string(c.fileLines) + "\r\n\r\n");
    }
}

TEST_F(ReportTest, SectionsInTheirOrderRunsInRunOrder)
{
    // Runs are added out of section order; the output must group them as SUCCESSO (Complete),
    // PARZIALE (Partial) and COMPLETATI (Completed).
    addRun("C1", UpdateState::Completed, 1, 1, {{"X", 1, 1, FileState::ReceivedCompletion}});
    addRun("P1", UpdateState::Partial, 1, 1, {{"X", 1, 1, FileState::SizeError}});
    addRun("S0", UpdateState::Listed, 1, 1, {{"X", 1, 1, FileState::Received}});
    addRun("S1", UpdateState::Complete, 1, 1, {{"X", 1, 1, FileState::Received}});
    // A run with no files ends right after its time: "S2@2@1 sec@@".
    addRun("S2", UpdateState::Complete, 2, 1, {});
    report();

    EXPECT_EQ(state().resultText, QStringLiteral("SESSIONE@") + start +
                                      "@SUCCESSO@S1@1@1 sec@X@1@1@OK@@S2@2@1 sec@@"
                                      "@PARZIALE@P1@1@1 sec@X@1@1@DIM@@"
                                      "@COMPLETATI@C1@1@1 sec@X@1@1@OK@@@");
    const QString &rep = state().reportText;
    const qsizetype success = rep.indexOf(QLatin1String("Aggiornamenti scaricati con SUCCESSO:\r\n\r\n   S1\r\n"));
    const qsizetype partial = rep.indexOf(QLatin1String("Aggiornamenti scaricati solo parzialmente o con errori:\r\n\r\n   P1\r\n"));
    const qsizetype completed = rep.indexOf(QLatin1String("Aggiornamenti parziali completati con successo:\r\n\r\n   C1\r\n"));
    EXPECT_TRUE(success > 0 && partial > success && completed > partial) << rep.toStdString();
    EXPECT_LT(rep.indexOf(QLatin1String("   S1\r\n")), rep.indexOf(QLatin1String("   S2\r\n")));
    EXPECT_FALSE(rep.contains(QLatin1String("S0")));
    // The Listed run is left out of both texts and out of reportRuns.
    EXPECT_EQ(state().reportRuns, 4);
}

TEST_F(ReportTest, HeaderRuleIsAsLongAsTheFirstLine)
{
    // Find a start whose date-time text is 19 characters long in this locale.
    DateTime at = 0;
    // DateTimeText depends on the locale, so dates are tried until one renders in 19 characters;
    // break leaves only the inner loop, and the outer loop stops on at != 0.
    for (int day = 1; day <= 28 && at == 0; ++day)
        for (int hour : {9, 10, 21}) {
            const DateTime d = ToDateTime(QDateTime(QDate(2026, 11, day), QTime(hour, 5, 30)));
            if (DateTimeText(d).size() == 19) {
                at = d;
                break;
            }
        }
    ASSERT_NE(at, 0) << "no 19-character date-time text found";
    state().sessionStart = at;
    BeginReport(state());
    const QStringList lines = state().reportText.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3);
    // 13 + 19 = 32 characters, and the rule matches that length.
    EXPECT_EQ(lines.at(0).size(), 32);
    EXPECT_EQ(lines.at(1), QString(32, QLatin1Char('=')));
    EXPECT_EQ(lines.at(2), QString());
    EXPECT_EQ(state().resultText, QStringLiteral("SESSIONE@") + DateTimeText(at) + "@");
}

TEST_F(ReportTest, NoRunLeavesNoTraces)
{
    // A Listed run reports nothing: only the header remains, and neither file is written.
    addRun("S0", UpdateState::Listed, 0, 1, {});
    report();
    AppendReportFile(state());
    EXPECT_EQ(state().resultText, QStringLiteral("SESSIONE@") + start + "@");
    EXPECT_EQ(state().reportText, headerText());
    EXPECT_EQ(state().reportRuns, 0);
    EXPECT_FALSE(QFile::exists(file("rep.log")));
    EXPECT_FALSE(QFile::exists(file("velto.ok")));
}

TEST_F(ReportTest, MarkerOnlyAfterACompleteRun)
{
    struct Case {
        const char *what;
        int runState;
        bool marker;
    } cases[] = {
        {"success", UpdateState::Complete, true},
        {"completed", UpdateState::Completed, true},
        {"partial only", UpdateState::Partial, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each case; each report sees only its own run because FinishReport empties
        // the stored runs.
        QFile::remove(file("velto.ok"));
        addRun("U", c.runState, 1, 1, {});
        report();
        EXPECT_EQ(QFile::exists(file("velto.ok")), c.marker);
    }

    // An old marker is emptied by a complete run and left alone otherwise.
    writeFile(QStringLiteral("velto.ok"), "old");
    addRun("U", UpdateState::Partial, 1, 1, {});
    report();
    // A partial run leaves an existing marker untouched, while a complete run truncates it to
    // empty.
    EXPECT_EQ(readFile(file("velto.ok")), QByteArray("old"));
    addRun("U", UpdateState::Complete, 1, 1, {});
    report();
    EXPECT_TRUE(QFile::exists(file("velto.ok")));
    EXPECT_EQ(readFile(file("velto.ok")), QByteArray());
}

TEST_F(ReportTest, RepLogBlocksAreAppendedWithTheirTail)
{
    writeFile(QStringLiteral("rep.log"), "earlier\r\n");
    // The run name holds a non-ASCII character, which rep.log must store as its single code-page
    // byte.
    addRun("AGG\xC3\xA8", UpdateState::Complete, 1, 1, {});
    report();
    // The tail's time comes from the clock at the moment of the append, not from the session
    // start.
    clock->t = ToDateTime(QDateTime(QDate(2026, 3, 17), QTime(10, 6, 1)));
    AppendReportFile(state());

    // The tail is CRLF, "Termine sessione (ore: time)" and four CRLFs.
    const QString tail = QStringLiteral("\r\nTermine sessione (ore: ") + TimeText(clock->t) + ")\r\n\r\n\r\n\r\n";
    const QByteArray first = ToCodePage(state().reportText + tail);
    EXPECT_TRUE(first.contains("AGG\xE8\r\n")) << "8-bit code page";
    // A run with no files still prints the rule and the block's closing CRLFs before the tail.
    EXPECT_TRUE(first.endsWith(kRule.toLatin1() + "\r\n\r\n\r\nTermine sessione (ore: " +
                               TimeText(clock->t).toLatin1() + ")\r\n\r\n\r\n\r\n"));
    EXPECT_EQ(readFile(file("rep.log")), "earlier\r\n" + first);

    AppendReportFile(state());
    // A second append writes the same block again, because AppendReportFile leaves reportText as
    // it is.
    EXPECT_EQ(readFile(file("rep.log")), "earlier\r\n" + first + first);
}

TEST_F(ReportTest, RepLogThatCannotBeOpenedIsSkipped)
{
    // A directory named rep.log makes the open fail; the append is then skipped without an
    // exception.
    QDir(dir.path()).mkdir(QStringLiteral("rep.log"));  // a folder where the file should be
    addRun("U", UpdateState::Complete, 1, 1, {});
    report();
    EXPECT_NO_THROW(AppendReportFile(state()));
}

TEST_F(ReportTest, FailedAppendTravelsToTheHostAndKeepsEarlierBlocks)
{
    const QByteArray earlier("earlier block\r\n");
    writeFile(QStringLiteral("rep.log"), earlier);
    addRun("U", UpdateState::Complete, 1, 1, {{"F1", 1, 1, FileState::Received}});
    report();
    {
        // Caps file size 10 bytes past the earlier content, so the new block cannot be written;
        // the limit ends with this scope.
        FileSizeLimit full(earlier.size() + 10);  // the disk fills up inside the new block
        EXPECT_THROW(AppendReportFile(state()), VeltoWebError);
    }
    // After the failure, rep.log holds only the earlier bytes and no piece of the new block.
    EXPECT_EQ(readFile(file("rep.log")), earlier);
}

}  // namespace
