// Whole sessions through veltoweb --ui tty download: the result line, rep.log,
// ELENCO.VRT, LISTA, velto.ok and part.log byte for byte.
#include "E2eRun.h"

#include <QRegularExpression>

#include <csignal>

using namespace veltoweb::e2e;
using veltoweb::test::Reply;

namespace {

const QString kRule = QStringLiteral("       ---------------------------------------------------------\r\n");
const QString kHeader = QStringLiteral("       Nome            Bytes scaricati   Dim. originale   Esito \r\n");

// The lines of a run block up to the dashed rule ({DUR} for the elapsed time).
QString RunBlockHead(const QString &name, const QString &bytes)
{
    return QStringLiteral("   ") + name + QStringLiteral("\r\n     Bytes totali trasferiti:  ") + bytes
           + QStringLiteral("\r\n     Tempo impiegato        :  {DUR}\r\n\r\n     Elenco file scaricati\r\n\r\n")
           + kHeader + kRule;
}

// The first lines of a rep.log block for a session that started at start.
QString ReportHead(const QString &start)
{
    const QString line1 = QStringLiteral("Sessione del ") + start;
    return line1 + QStringLiteral("\r\n") + QString(line1.size(), QLatin1Char('=')) + QStringLiteral("\r\n\r\n");
}

const QString kReportTail = QStringLiteral("\r\n\r\n\r\nTermine sessione (ore: {TIME})\r\n\r\n\r\n\r\n");

// The result line printed for one download ("" when the output holds none).
QString ResultLine(const QByteArray &out, int line = 0)
{
    const QList<QByteArray> lines = out.split('\n');
    return line < lines.size() ? QString::fromUtf8(lines[line]) : QString();
}

}  // namespace

// Update 1: a good file, one whose served size differs from the list, one whose
// bytes do not give the listed checksum. Update 2: clean, files of kinds P, T and X.
TEST_F(E2eTest, TwoUpdatesOnePartialOneClean)
{
    oneFileAtATime();  // the requests are checked in list order
    const QByteArray good = Pattern(1234), sized = Pattern(3000, 7), summed = Pattern(2048, 11);
    const QByteArray prog = Pattern(5000, 13), texts = Pattern(700, 17), readme = Pattern(300, 19);
    server.serve("/main/agg01/GOOD.BIN", good.toStdString());
    server.serve("/main/agg01/SIZE.BIN", sized.toStdString());
    server.serve("/main/agg01/SUM.BIN", summed.toStdString());
    server.serve("/main/agg02/PROGRAMMA.EXE", prog.toStdString());
    server.serve("/main/agg02/TESTI.DAT", texts.toStdString());
    server.serve("/main/agg02/LEGGIMI_IMPORTANTE.TXT", readme.toStdString());

    const QString uList = QStringLiteral("xxxAGG01#agg01#0#primo#")
                          + Item("GOOD.BIN", 1234, Checksum(good), "P", "TAG001", "File buono") + "#"
                          + Item("SIZE.BIN", 2500, -1, "P", "TAG002", "Dimensione errata") + "#"
                          + Item("SUM.BIN", 2048, (Checksum(summed) + 1) % 256, "T", "TAG003", "Somma errata")
                          + "#@AGG02# agg02 #0#secondo#"
                          + Item("PROGRAMMA.EXE", 5000, Checksum(prog), "P", "PRG001",
                                 QString::fromUtf8("Programma principale più nuova e lunga"))
                          + "#" + Item("TESTI.DAT", 700, Checksum(texts), "T", "TXT002", "Testi") + "#"
                          + Item("LEGGIMI_IMPORTANTE.TXT", 300, -1, "X", "LEG003", "Note") + "#@";
    const QString sList = QStringLiteral("vendor#@&main=") + url("/main") + "&backup=" + url("/backup") + "&";

    const QByteArray dayBefore = TodayDMY();
    ProgramRun &r = session(uList, sList, {}, /*withStatus=*/true);
    const QByteArray dayAfter = TodayDMY();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // Standard output: the status query, then the result line, nothing else.
    EXPECT_EQ(ResultLine(r.out, 0), "cc=C42&prod=P7");
    EXPECT_EQ(r.out.count('\n'), 2);
    const QString result = ResultLine(r.out, 1);
    const QString start = SessionStart(result);
    ASSERT_FALSE(start.isEmpty()) << result.toStdString();
    // The short date and long time of the en_US locale.
    EXPECT_TRUE(QRegularExpression("^\\d{1,2}/\\d{1,2}/\\d{2} \\d{1,2}:\\d{2}:\\d{2} [AP]M$").match(start).hasMatch())
        << start.toStdString();

    const QString history = QStringLiteral("C42@agg01@P7@{DATE}@{HM}@{DATE}@{HM}@main@"
                                           "C42@agg02@P7@{DATE}@{HM}@{DATE}@{HM}@main@");
    EXPECT_TRUE(Like(result, "SESSIONE@" + start + "@"
                                 "SUCCESSO@AGG02@6,000@{DUR}@PROGRAMMA.EXE@5,000@5,000@OK@TESTI.DAT@700@700@OK@"
                                 "LEGGIMI_IMPORTANTE.TXT@300@300@OK@@@"
                                 "PARZIALE@AGG01@6,282@{DUR}@GOOD.BIN@1,234@1,234@OK@SIZE.BIN@3,000@2,500@DIM@"
                                 "SUM.BIN@2,048@2,048@CHECKSUM@@@$!$"
                                 + history));

    // rep.log: one block, sections in their order, CR LF, the closing line.
    const QString report = QString::fromLatin1(down("rep.log"));
    EXPECT_TRUE(Like(report, ReportHead(start) + "Aggiornamenti scaricati con SUCCESSO:\r\n\r\n"
                                 + RunBlockHead("AGG02", "6,000")
                                 + "       PROGRAMMA.EXE             5,000            5,000     Ok\r\n"
                                   "       TESTI.DAT                   700              700     Ok\r\n"
                                   "       LEGGIMI_IMPORTAN            300              300     Ok\r\n"
                                   "\r\n\r\n"
                                   "Aggiornamenti scaricati solo parzialmente o con errori:\r\n\r\n"
                                 + RunBlockHead("AGG01", "6,282")
                                 + "       GOOD.BIN                  1,234            1,234     Ok\r\n"
                                   "       SIZE.BIN                  3,000            2,500   Errore (dim)\r\n"
                                   "       SUM.BIN                   2,048            2,048   Errore (Checksum)\r\n"
                                 + kReportTail));

    // The installer's files: only update 2 ended clean; kinds P and T only, in
    // the code page (ù is 0xF9), 53 characters and CR LF a record.
    const auto elenco = [](const QByteArray &day) {
        return day + "PPRG001Programma principale pi\xF9 nuovaPROGRAMM\r\n" + day
               + "TTXT002Testi                         TESTI   \r\n";
    };
    const QByteArray vrt = down("ELENCO.VRT");
    EXPECT_TRUE(vrt == elenco(dayBefore) || vrt == elenco(dayAfter)) << vrt.toStdString();
    for (const QByteArray &record : vrt.split('\n')) {
        if (!record.isEmpty()) {
            EXPECT_EQ(record.size(), 54) << record.toStdString();  // 53 + CR
        }
    }
    EXPECT_EQ(down("LISTA"), "PROGRAMMA.EXE\r\nTESTI.DAT\r\n");

    EXPECT_TRUE(downExists("velto.ok"));
    EXPECT_EQ(down("velto.ok"), "");
    EXPECT_EQ(down("part.log"), "AGG01#GOOD.BIN\r\n");

    EXPECT_EQ(down("GOOD.BIN"), good);
    EXPECT_EQ(down("SIZE.BIN"), sized);
    EXPECT_EQ(down("LEGGIMI_IMPORTANTE.TXT"), readme);
    // Every file once, from the first site, with the update's sub-folder.
    const std::vector<std::string> gets = getsSince();
    const std::vector<std::string> expected = {"/main/agg01/GOOD.BIN",     "/main/agg01/SIZE.BIN",
                                               "/main/agg01/SUM.BIN",      "/main/agg02/PROGRAMMA.EXE",
                                               "/main/agg02/TESTI.DAT",    "/main/agg02/LEGGIMI_IMPORTANTE.TXT"};
    EXPECT_EQ(gets, expected);
}

// Session 1 is stopped with Ctrl-C while the second file comes in; session 2
// completes the update and fetches only the files that were missing.
TEST_F(E2eTest, StoppedSessionIsCompletedByTheNextOne)
{
    oneFileAtATime();  // the requests are checked in list order
    const QByteArray a = Pattern(1000), b = Pattern(6000, 3), c = Pattern(200, 5);
    server.serve("/s/agg05/A.ZIP", a.toStdString());
    Reply slow = Reply::bytes(b.toStdString());
    slow.rate = 1500;
    server.serve("/s/agg05/B.ZIP", slow);
    server.serve("/s/agg05/C.TXT", c.toStdString());

    const QString uList = QStringLiteral("xxxAGG05#agg05#0#quinto#")
                          + Item("A.ZIP", 1000, Checksum(a), "P", "PAA001", "Primo") + "#"
                          + Item("B.ZIP", 6000, Checksum(b), "T", "TBB002", "Secondo") + "#"
                          + Item("C.TXT", 200, Checksum(c), "X", "XCC003", "Terzo") + "#@";
    const QString sList = QStringLiteral("#@&main=") + url("/s") + "&";

    // Session 1: Ctrl-C during B.ZIP, "Si" to the stop question.
    ProgramRun &first = start(uList, sList);
    ASSERT_TRUE(first.waitForErr("File: B.ZIP")) << first.err.toStdString();
    first.signal(SIGINT);
    ASSERT_TRUE(first.waitForErr("Interruzione dello scaricamento ?")) << first.err.toStdString();
    first.write("Si\n");
    first.closeInput();
    first.finish();
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains("Scaricamento interrotto !"));

    const QString result1 = ResultLine(first.out);
    const QString start1 = SessionStart(result1);
    EXPECT_TRUE(Like(result1, "INTERRUZIONE:@Scaricamento interrotto su richiesta dell'utente@SESSIONE@" + start1
                                  + "@PARZIALE@AGG05@1,000@{DUR}@A.ZIP@1,000@1,000@OK@@@$!$"));
    EXPECT_EQ(down("part.log"), "AGG05#A.ZIP\r\n");
    EXPECT_FALSE(downExists("velto.ok"));
    EXPECT_FALSE(downExists("ELENCO.VRT"));
    EXPECT_FALSE(downExists("LISTA"));
    const QByteArray report1 = down("rep.log");
    EXPECT_TRUE(Like(QString::fromLatin1(report1),
                     ReportHead(start1) + "Aggiornamenti scaricati solo parzialmente o con errori:\r\n\r\n"
                         + RunBlockHead("AGG05", "1,000")
                         + "       A.ZIP                     1,000            1,000     Ok\r\n" + kReportTail));
    EXPECT_FALSE(getsSince().empty());
    EXPECT_EQ(getsSince().back(), "/s/agg05/B.ZIP");  // C.TXT was never asked for

    // Session 2: the same lists, "Completarlo" (the default: an empty line).
    server.serve("/s/agg05/B.ZIP", b.toStdString());
    const size_t before = server.requests().size();
    const QByteArray day = TodayDMY();
    ProgramRun &second = session(uList, sList, "\n");
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains("[AGG05]")) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains("Scaricamento di AGG05  (Completamento)"));

    const std::vector<std::string> fetched = getsSince(before);
    const std::vector<std::string> missing = {"/s/agg05/B.ZIP", "/s/agg05/C.TXT"};
    EXPECT_EQ(fetched, missing);

    const QString result2 = ResultLine(second.out);
    const QString start2 = SessionStart(result2);
    EXPECT_TRUE(Like(result2, "SESSIONE@" + start2
                                  + "@COMPLETATI@AGG05@6,200@{DUR}@B.ZIP@6,000@6,000@OK@C.TXT@200@200@OK@@@$!$"
                                    "@agg05@@{DATE}@{HM}@{DATE}@{HM}@main@"));
    // The row is gone; the journal holds nothing more.
    EXPECT_EQ(down("part.log"), "");
    EXPECT_TRUE(downExists("velto.ok"));
    EXPECT_EQ(down("B.ZIP"), b);

    // rep.log only grows: the second block follows the first.
    const QByteArray report2 = down("rep.log");
    ASSERT_TRUE(report2.startsWith(report1));
    EXPECT_TRUE(Like(QString::fromLatin1(report2.mid(report1.size())),
                     ReportHead(start2) + "Aggiornamenti parziali completati con successo:\r\n\r\n"
                         + RunBlockHead("AGG05", "6,200")
                         + "       B.ZIP                     6,000            6,000     Ok\r\n"
                           "       C.TXT                       200              200     Ok\r\n"
                         + kReportTail));

    // The installer gets every P and T file of the update, the one received in
    // session 1 included.
    const QByteArray vrt = down("ELENCO.VRT");
    const auto elenco = [](const QByteArray &d) {
        return d + "PPAA001Primo                         A       \r\n" + d
               + "TTBB002Secondo                       B       \r\n";
    };
    EXPECT_TRUE(vrt == elenco(day) || vrt == elenco(TodayDMY())) << vrt.toStdString();
    EXPECT_EQ(down("LISTA"), "A.ZIP\r\nB.ZIP\r\n");
}

// Session 1 leaves a file with a wrong checksum; session 2 completes the
// update but the file is still wrong; session 3 downloads it all again.
TEST_F(E2eTest, BadFileAcrossThreeSessions)
{
    const QByteArray a = Pattern(800), b = Pattern(1200, 9), bad = Pattern(1200, 10);
    server.serve("/s/agg07/A.ZIP", a.toStdString());
    server.serve("/s/agg07/B.ZIP", bad.toStdString());
    const QString uList = QStringLiteral("xxxAGG07#agg07#0#settimo#")
                          + Item("A.ZIP", 800, Checksum(a), "P", "PAA001", "Primo") + "#"
                          + Item("B.ZIP", 1200, Checksum(b), "P", "PBB002", "Secondo") + "#@";
    const QString sList = QStringLiteral("#@&main=") + url("/s") + "&";

    ProgramRun &first = session(uList, sList);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    QString result = ResultLine(first.out);
    EXPECT_TRUE(Like(result, "SESSIONE@" + SessionStart(result)
                                 + "@PARZIALE@AGG07@2,000@{DUR}@A.ZIP@800@800@OK@B.ZIP@1,200@1,200@CHECKSUM@@@$!$"
                                   "@agg07@@{DATE}@{HM}@{DATE}@{HM}@main@"));
    const QByteArray journal = down("part.log");
    EXPECT_EQ(journal, "AGG07#A.ZIP\r\n");

    // "Completarlo": only B.ZIP is fetched, and it is wrong again. The partial
    // section lists only the failed file; the journal keeps its bytes.
    size_t before = server.requests().size();
    ProgramRun &second = session(uList, sList, "Completarlo\n");
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(getsSince(before), std::vector<std::string>{"/s/agg07/B.ZIP"});
    result = ResultLine(second.out);
    EXPECT_TRUE(Like(result, "SESSIONE@" + SessionStart(result)
                                 + "@PARZIALE@AGG07@1,200@{DUR}@B.ZIP@1,200@1,200@CHECKSUM@@@$!$"
                                   "@agg07@@{DATE}@{HM}@{DATE}@{HM}@main@"));
    EXPECT_EQ(down("part.log"), journal);
    EXPECT_FALSE(downExists("velto.ok"));
    EXPECT_FALSE(downExists("LISTA"));

    // "Riscaricarlo tutto" with the file mended: every file again, a normal
    // successful run, and the row is removed.
    server.serve("/s/agg07/B.ZIP", b.toStdString());
    before = server.requests().size();
    ProgramRun &third = session(uList, sList, "Riscaricarlo tutto\n");
    ASSERT_EQ(third.exitCode, 0) << third.err.toStdString();
    const std::vector<std::string> both = {"/s/agg07/A.ZIP", "/s/agg07/B.ZIP"};
    EXPECT_EQ(getsSince(before), both);
    EXPECT_FALSE(third.err.contains("(Completamento)"));
    result = ResultLine(third.out);
    EXPECT_TRUE(Like(result, "SESSIONE@" + SessionStart(result)
                                 + "@SUCCESSO@AGG07@2,000@{DUR}@A.ZIP@800@800@OK@B.ZIP@1,200@1,200@OK@@@$!$"
                                   "@agg07@@{DATE}@{HM}@{DATE}@{HM}@main@"));
    EXPECT_EQ(down("part.log"), "");
    EXPECT_TRUE(downExists("velto.ok"));
    EXPECT_EQ(down("LISTA"), "A.ZIP\r\nB.ZIP\r\n");
    // rep.log holds one block per session.
    EXPECT_EQ(down("rep.log").count("Termine sessione (ore: "), 3);
}

TEST_F(E2eTest, UpdateWithNoFiles)
{
    ProgramRun &r = session("xxxVUOTO#vuoto#0#niente#@", "#@&main=" + url("/s") + "&");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString result = ResultLine(r.out);
    const QString start = SessionStart(result);
    // No refresh took place, so the elapsed time is 0.
    EXPECT_TRUE(Like(result, "SESSIONE@" + start
                                 + "@SUCCESSO@VUOTO@0@< 1 sec@@@$!$@vuoto@@{DATE}@{HM}@{DATE}@{HM}@main@"));
    EXPECT_TRUE(Like(QString::fromLatin1(down("rep.log")),
                     ReportHead(start) + "Aggiornamenti scaricati con SUCCESSO:\r\n\r\n"
                         + QStringLiteral("   VUOTO\r\n     Bytes totali trasferiti:  \r\n"
                                          "     Tempo impiegato        :  < 1 sec\r\n\r\n"
                                          "     Elenco file scaricati\r\n\r\n")
                         + kHeader + kRule + kReportTail));
    // The hand-off step ran with nothing to list: both files exist, empty.
    EXPECT_TRUE(downExists("ELENCO.VRT"));
    EXPECT_TRUE(downExists("LISTA"));
    EXPECT_EQ(down("ELENCO.VRT"), "");
    EXPECT_EQ(down("LISTA"), "");
    EXPECT_TRUE(downExists("velto.ok"));
    EXPECT_FALSE(downExists("part.log"));
    EXPECT_TRUE(getsSince().empty());
}

TEST_F(E2eTest, SessionWithNoUpdate)
{
    ProgramRun &r = session("xx", "#@&main=" + url("/s") + "&");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString result = ResultLine(r.out);
    const QString start = SessionStart(result);
    EXPECT_FALSE(start.isEmpty());
    EXPECT_EQ(result, "SESSIONE@" + start + "@$!$");
    EXPECT_EQ(r.out.count('\n'), 1);
    EXPECT_TRUE(downEntries().isEmpty()) << downEntries().join(' ').toStdString();
    EXPECT_TRUE(getsSince().empty());
}
