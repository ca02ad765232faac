// The retry prompt and the low-speed rule of a whole session, answered on
// piped standard input against the test server.
#include "E2eRun.h"

#include <QDir>

using namespace veltoweb::e2e;
using veltoweb::test::Reply;

namespace {

QString ResultLine(const QByteArray &out) { return QString::fromUtf8(out.left(out.indexOf('\n'))); }

}  // namespace

// A failed open (404), "Si" to "Ritentare ?", and the file is then served.
TEST_F(E2eTest, RetryAnsweredYesFetchesTheFileAgain)
{
    const QByteArray f = Pattern(1500);
    server.serve("/s/upd/F.BIN", Reply::error(404, "not here yet"));
    const QString uList = "xxxUPD#upd#0#info#" + Item("F.BIN", 1500, Checksum(f), "P", "FFF001", "Dati") + "#@";

    ProgramRun &r = start(uList, "#@&main=" + url("/s") + "&");
    ASSERT_TRUE(r.waitForErr("Ritentare ?")) << r.err.toStdString();
    server.serve("/s/upd/F.BIN", f.toStdString());
    r.write("Si\n");
    r.closeInput();
    r.finish();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    EXPECT_EQ(r.err.count("Errore 404, 0x00000194 durante lo scaricamento del file F.BIN"), 1) << r.err.toStdString();
    const std::vector<std::string> twice = {"/s/upd/F.BIN", "/s/upd/F.BIN"};
    EXPECT_EQ(getsSince(), twice);
    const QString result = ResultLine(r.out);
    EXPECT_TRUE(Like(result, "SESSIONE@" + SessionStart(result)
                                 + "@SUCCESSO@UPD@1,500@{DUR}@F.BIN@1,500@1,500@OK@@@$!$"
                                   "@upd@@{DATE}@{HM}@{DATE}@{HM}@main@"));
    EXPECT_EQ(down("F.BIN"), f);
    EXPECT_EQ(down("LISTA"), "F.BIN\r\n");
    EXPECT_TRUE(downExists("velto.ok"));
}

// "No" to "Ritentare ?" ends the session with the error's interruption text;
// the file received before it is journalled, the next one is never asked for.
TEST_F(E2eTest, RetryAnsweredNoEndsTheSession)
{
    oneFileAtATime();  // the requests are checked in list order
    const QByteArray a = Pattern(900), c = Pattern(100, 1);
    server.serve("/s/upd/A.BIN", a.toStdString());
    server.serve("/s/upd/B.BIN", Reply::error(404, "gone"));
    server.serve("/s/upd/C.BIN", c.toStdString());
    const QString uList = "xxxUPD#upd#0#info#" + Item("A.BIN", 900, Checksum(a), "P", "AAA001", "Uno") + "#"
                          + Item("B.BIN", 50, -1, "P", "BBB002", "Due") + "#"
                          + Item("C.BIN", 100, Checksum(c), "T", "CCC003", "Tre") + "#@";

    ProgramRun &r = session(uList, "#@&main=" + url("/s") + "&", "No\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString result = ResultLine(r.out);
    EXPECT_TRUE(result.startsWith("INTERRUZIONE:@Scaricamento interrotto a causa di un errore (404, 0x00000194)@"))
        << result.toStdString();
    EXPECT_TRUE(Like(result, "INTERRUZIONE:@Scaricamento interrotto a causa di un errore (404, 0x00000194)@SESSIONE@"
                                 + SessionStart(result) + "@PARZIALE@UPD@900@{DUR}@A.BIN@900@900@OK@@@$!$"));
    EXPECT_TRUE(r.err.contains("Scaricamento interrotto !"));
    const std::vector<std::string> gets = {"/s/upd/A.BIN", "/s/upd/B.BIN"};
    EXPECT_EQ(getsSince(), gets);
    EXPECT_EQ(down("part.log"), "UPD#A.BIN\r\n");
    EXPECT_FALSE(downExists("LISTA"));
    EXPECT_FALSE(downExists("ELENCO.VRT"));
    EXPECT_FALSE(downExists("velto.ok"));
    EXPECT_TRUE(down("rep.log").contains("Aggiornamenti scaricati solo parzialmente o con errori:\r\n"));
}

// Low-speed rule with a 1-second delay and a minimum above the served rate: the
// file comes too slowly from site a, is fetched again from site b, and then
// the low-speed prompt decides.
TEST_F(E2eTest, LowSpeedSwitchesSiteThenAsks)
{
    struct Case {
        const char *answer;
        bool finishes;
    };
    const Case cases[] = {{"No", false}, {"Si", true}};
    const QByteArray f = Pattern(6000);
    Reply slow = Reply::bytes(f.toStdString());
    slow.rate = 2000;
    server.serve("/a/upd/F.BIN", slow);
    server.serve("/b/upd/F.BIN", slow);
    const QString uList =
        "xxxUPD#upd#1000000#info#" + Item("F.BIN", 6000, Checksum(f), "P", "FFF001", "Lento") + "#@";
    const QString sList = "#@&a=" + url("/a") + "&b=" + url("/b") + "&param=1,30000,65&";

    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        QDir(downPath).removeRecursively();
        QDir().mkpath(downPath);
        const size_t before = server.requests().size();

        ProgramRun &r = session(uList, sList, QByteArray(c.answer) + "\n");
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const std::vector<std::string> gets = {"/a/upd/F.BIN", "/b/upd/F.BIN"};
        EXPECT_EQ(getsSince(before), gets);
        // Shown once: after "Si" the rule is off for the rest of the run.
        EXPECT_EQ(r.err.count("Velocita' di scaricamento !"), 1) << r.err.toStdString();

        const QString result = ResultLine(r.out);
        const QString start = SessionStart(result);
        if (c.finishes) {
            // The site reached stays in use: the history names b.
            EXPECT_TRUE(Like(result, "SESSIONE@" + start
                                         + "@SUCCESSO@UPD@6,000@{DUR}@F.BIN@6,000@6,000@OK@@@$!$"
                                           "@upd@@{DATE}@{HM}@{DATE}@{HM}@b@"));
            EXPECT_EQ(down("F.BIN"), f);
            EXPECT_TRUE(downExists("velto.ok"));
        } else {
            // Stopped before any file was finished: no section, no report.
            EXPECT_EQ(result, "INTERRUZIONE:@Scaricamento interrotto su richiesta dell'utente@SESSIONE@" + start + "@$!$");
            EXPECT_FALSE(downExists("rep.log"));
            EXPECT_FALSE(downExists("velto.ok"));
            EXPECT_FALSE(downExists("part.log"));
        }
    }
}
