// A site whose opening fails (dead, 404, silent) is left for the next one of
// the list; "Ritentare ?" comes only when every site has failed for a file.
#include "E2eRun.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace veltoweb::e2e;
using veltoweb::test::Reply;

namespace {

QString ResultLine(const QByteArray &out) { return QString::fromUtf8(out.left(out.indexOf('\n'))); }

// A loopback port that takes connections (the kernel completes them) and never answers.
class SilentPort {
public:
    SilentPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd_, 8) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port nothing listens on: bound, never listening, so connections are refused.
class DeadPort {
public:
    DeadPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~DeadPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

class NextSiteTest : public E2eTest {
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        a = Pattern(1200);
        b = Pattern(700, 3);
        server.serve("/good/upd/A.BIN", a.toStdString());
        server.serve("/good/upd/B.BIN", b.toStdString());
        uList = "xxxUPD#upd#0#info#" + Item("A.BIN", 1200, Checksum(a), "P", "AAA001", "Uno") + "#"
                + Item("B.BIN", 700, Checksum(b), "P", "BBB002", "Due") + "#@";
    }

    // The session fetched both files from the good site, asked nothing and names it in the history.
    void expectFetchedFromGood(ProgramRun &r, const QString &goodName)
    {
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("Ritentare ?")) << r.err.toStdString();
        const QString result = ResultLine(r.out);
        EXPECT_TRUE(Like(result, "SESSIONE@" + SessionStart(result)
                                     + "@SUCCESSO@UPD@1,900@{DUR}@A.BIN@1,200@1,200@OK@B.BIN@700@700@OK@@@$!$"
                                       "@upd@@{DATE}@{HM}@{DATE}@{HM}@" + goodName + "@"))
            << result.toStdString();
        EXPECT_EQ(down("A.BIN"), a);
        EXPECT_EQ(down("B.BIN"), b);
        EXPECT_TRUE(downExists("velto.ok"));
    }

    QByteArray a, b;
    QString uList;
};

}  // namespace

TEST_F(NextSiteTest, DeadFirstSiteIsLeftForTheNextAndStaysLeft)
{
    const DeadPort dead;
    ProgramRun &r = session(uList, "#@&morto=" + dead.url() + "&buono=" + url("/good") + "&");
    expectFetchedFromGood(r, "buono");
    // The good site stays the current one: the second file goes there at once.
    const std::vector<std::string> gets = {"/good/upd/A.BIN", "/good/upd/B.BIN"};
    EXPECT_EQ(getsSince(), gets);
}

TEST_F(NextSiteTest, NotFoundOnTheFirstSiteIsFetchedFromTheNext)
{
    oneFileAtATime();  // the requests are checked in list order
    server.serve("/bad/upd/A.BIN", Reply::error(404, "not here"));
    server.serve("/bad/upd/B.BIN", Reply::error(404, "not here"));
    ProgramRun &r = session(uList, "#@&vecchio=" + url("/bad") + "&buono=" + url("/good") + "&");
    expectFetchedFromGood(r, "buono");
    const std::vector<std::string> gets = {"/bad/upd/A.BIN", "/good/upd/A.BIN", "/good/upd/B.BIN"};
    EXPECT_EQ(getsSince(), gets);
}

// The opening's limit (60 s) ends the wait for the silent site.
TEST_F(NextSiteTest, SiteThatAcceptsAndNeverAnswersIsLeftAfterTheOpeningsLimit)
{
    const SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    ProgramRun &r = session(uList, QStringLiteral("#@&muto=http://127.0.0.1:%1&buono=").arg(silent.port())
                                       + url("/good") + "&");
    expectFetchedFromGood(r, "buono");
}

// Every site failed: one question, with the reason of the last failure; "Si"
// starts again from the first site, "No" ends the session.
TEST_F(NextSiteTest, AllSitesDeadAskOnceAndYesStartsAgainFromTheFirst)
{
    const DeadPort dead;
    server.serve("/bad/upd/A.BIN", Reply::error(404, "not here"));
    ProgramRun &r = session(uList, "#@&morto=" + dead.url() + "&vecchio=" + url("/bad") + "&", "Si\nNo\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.count("Ritentare ?"), 2) << r.err.toStdString();
    EXPECT_EQ(r.err.count("Errore 404, 0x00000194 durante lo scaricamento del file A.BIN"), 2);
    EXPECT_EQ(r.err.count("file non trovato sul server"), 3);  // two questions and the closing notice
    // Each question came after both sites: the dead one, then the 404.
    const std::vector<std::string> gets = {"/bad/upd/A.BIN", "/bad/upd/A.BIN"};
    EXPECT_EQ(getsSince(), gets);
    const QString result = ResultLine(r.out);
    EXPECT_TRUE(result.startsWith("INTERRUZIONE:@Scaricamento interrotto a causa di un errore (404, 0x00000194)@"))
        << result.toStdString();
    EXPECT_FALSE(downExists("A.BIN"));
}

TEST_F(NextSiteTest, AllSitesDeadWithOneQuestionAnsweredNo)
{
    const DeadPort dead1, dead2;
    ProgramRun &r = session(uList, "#@&uno=" + dead1.url() + "&due=" + dead2.url() + "&", "No\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.count("Ritentare ?"), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Errore 12007, 0x00002EE7 durante lo scaricamento del file A.BIN"));
    EXPECT_TRUE(r.err.contains("connessione rifiutata dal server"));
    EXPECT_TRUE(ResultLine(r.out).startsWith(
        "INTERRUZIONE:@Scaricamento interrotto a causa di un errore (12007, 0x00002EE7)@"));
}
