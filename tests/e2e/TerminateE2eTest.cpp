// SIGTERM during a download is "Stop !" answered "Si": no question, the
// stop's result and report, the partial copy kept, exit 0, later commands not run.
#include "E2eRun.h"

#include <QThread>
#include <csignal>

using namespace veltoweb::e2e;
using veltoweb::test::Reply;

TEST_F(E2eTest, TerminateStopsTheSessionCleanly)
{
    const QByteArray a = Pattern(1000), b = Pattern(6000, 3);
    server.serve("/s/agg05/A.ZIP", a.toStdString());
    Reply stalled = Reply::bytes(b.toStdString());
    stalled.stallAfter = 2000;
    server.serve("/s/agg05/B.ZIP", stalled);
    const QString uList = QStringLiteral("xxxAGG05#agg05#0#quinto#")
                          + Item("A.ZIP", 1000, Checksum(a), "P", "PAA001", "Primo") + "#"
                          + Item("B.ZIP", 6000, Checksum(b), "T", "TBB002", "Secondo") + "#@";

    // A later command (cli) must not run after the stop.
    QStringList args = downloadArgs(uList, QStringLiteral("#@&main=") + url("/s") + "&");
    args << QStringLiteral("cli");
    runs.push_back(std::make_unique<ProgramRun>(configPath, args));
    ProgramRun &r = *runs.back();
    ASSERT_TRUE(r.waitForErr("File: B.ZIP")) << r.err.toStdString();
    // B.ZIP's first bytes are in (the server holds the rest back).
    for (int i = 0; i < 500 && getsSince().size() < 2; ++i)
        QThread::msleep(20);
    ASSERT_EQ(getsSince().size(), 2u);
    // ... and on disk: a loaded machine may take longer to write them than the server to send them.
    for (int i = 0; i < 500 && down("B.ZIP").size() < 2000; ++i)
        QThread::msleep(20);
    ASSERT_EQ(down("B.ZIP").size(), 2000);
    QThread::msleep(200);
    r.signal(SIGTERM);
    r.finish();  // standard input stays open: the closing notice answers itself
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    EXPECT_FALSE(r.err.contains("Interruzione dello scaricamento ?"));
    EXPECT_TRUE(r.err.contains("Scaricamento interrotto !"));
    const QString result = QString::fromUtf8(r.out.left(r.out.indexOf('\n')));
    EXPECT_TRUE(Like(result, "INTERRUZIONE:@Scaricamento interrotto su richiesta dell'utente@SESSIONE@"
                                 + SessionStart(result) + "@PARZIALE@AGG05@1,000@{DUR}@A.ZIP@1,000@1,000@OK@@@$!$"))
        << result.toStdString();
    EXPECT_EQ(r.out.count('\n'), 1);  // the result alone: cli did not run
    EXPECT_EQ(down("part.log"), "AGG05#A.ZIP\r\n");
    EXPECT_TRUE(down("rep.log").contains("Aggiornamenti scaricati solo parzialmente o con errori:"));
    EXPECT_EQ(down("B.ZIP").size(), 2000) << r.err.toStdString();  // the partial copy stays
}
