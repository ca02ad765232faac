// A failed opening that another site may not share moves the file to the next
// site of the list; the retry question comes once every site has failed for
// the file, and its Yes starts again from the first site. Local faults ask at once.
#include "RunFixture.h"

namespace veltoweb::test {
namespace {

EngineAttempt failedOpen(int32_t code)
{
    EngineAttempt a;
    a.openResult = -1;
    a.errorCode = code;
    return a;
}

QStringList urls(std::initializer_list<const char *> sites)
{
    QStringList out;
    for (const char *s : sites)
        out << QStringLiteral("http://%1.example/f.bin").arg(QLatin1String(s));
    return out;
}

class NextSiteTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        setSites({QStringLiteral("http://one.example"), QStringLiteral("http://two.example"),
                  QStringLiteral("http://three.example")});
        body = content(500);
        addUpdate(QStringLiteral("NS"), QString(), {fileFor("f.bin", body)});
    }
    QByteArray body;
};

struct SiteFault {
    const char *name;
    int32_t code;
    bool movesOn;
};

void PrintTo(const SiteFault &c, std::ostream *os) { *os << c.name; }

class SiteFaultTest : public NextSiteTest, public ::testing::WithParamInterface<SiteFault> {};

TEST_P(SiteFaultTest, SiteFaultsMoveOnAndLocalFaultsAsk)
{
    const SiteFault &c = GetParam();
    engine->attempts = {failedOpen(c.code), serve(body)};
    ui->boxAnswers = {MsgAnswer::Yes};

    run();

    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    if (c.movesOn) {
        EXPECT_TRUE(ui->boxes.empty());
        EXPECT_EQ(engine->openedUrls(), urls({"one", "two"}));
        EXPECT_EQ(state().curSite, 2);  // it stays the current site
    } else {
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_TRUE(ui->boxes[0].text.endsWith(QStringLiteral("\r\nRitentare ?")));
        EXPECT_EQ(engine->openedUrls(), urls({"one", "one"}));
        EXPECT_EQ(state().curSite, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SiteFaultTest,
    ::testing::Values(SiteFault{"Refused", 12007, true}, SiteFault{"HostNotFound", 12006, true},
                      SiteFault{"TimedOut", 12028, true}, SiteFault{"Certificate", 12060, true},
                      SiteFault{"TlsHandshake", 12035, true}, SiteFault{"NotFound", 404, true},
                      SiteFault{"Gone", 410, true}, SiteFault{"Unavailable", 503, true},
                      SiteFault{"Forbidden", 403, false}, SiteFault{"DiskFull", 28, false},
                      SiteFault{"ReadOnly", 30, false}, SiteFault{"LinkInFolder", 40, false},
                      SiteFault{"UrlTooLong", 12005, false}),
    [](const ::testing::TestParamInfo<SiteFault> &info) { return std::string(info.param.name); });

TEST_F(NextSiteTest, EverySiteFailedAsksOnceAndYesStartsFromTheFirst)
{
    state().curSite = 2;  // reached earlier in the session
    engine->attempts = {failedOpen(12007), failedOpen(404), failedOpen(12006), failedOpen(12007), serve(body)};
    ui->boxAnswers = {MsgAnswer::Yes};

    run();

    // From site 2 on, round to site 1; then the question; then site 1, 2.
    EXPECT_EQ(engine->openedUrls(), urls({"two", "three", "one", "one", "two"}));
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, QStringLiteral("Errore 12006, 0x00002EE6 durante lo scaricamento del file f.bin\r\n"
                                                "server non trovato\r\nRitentare ?"));
    EXPECT_EQ(state().curSite, 2);
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
}

TEST_F(NextSiteTest, NoAfterEverySiteEndsTheRunWithTheLastError)
{
    engine->attempts = {failedOpen(12007), failedOpen(12007), failedOpen(404)};
    ui->boxAnswers = {MsgAnswer::No};

    run();

    EXPECT_EQ(engine->openedUrls(), urls({"one", "two", "three"}));
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[1].text, QStringLiteral("Scaricamento interrotto !\r\nfile non trovato sul server"));
    EXPECT_TRUE(state().resultText.startsWith(
        QStringLiteral("INTERRUZIONE:@Scaricamento interrotto a causa di un errore (404, 0x00000194)@")));
}

// A failure of the body (not of the opening) asks at once, as before, and Yes
// tries the same site; only an opening that then fails moves on.
TEST_F(NextSiteTest, FailedTransferAsksAndRetriesTheSameSite)
{
    EngineAttempt broken = serve(body, 3, 100);
    broken.fails = true;
    broken.errorCode = 12056;
    engine->attempts = {broken, failedOpen(12007), serve(body)};
    ui->boxAnswers = {MsgAnswer::Yes};

    run();

    EXPECT_EQ(engine->openedUrls(), urls({"one", "one", "two"}));
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_TRUE(ui->boxes[0].text.contains(QStringLiteral("\r\nconnessione interrotta dal server\r\n")));
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
}

}  // namespace
}  // namespace veltoweb::test
