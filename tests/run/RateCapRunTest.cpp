// A run under the session's rate cap (SessionState::maxRate): the low-speed
// rule does not take a transfer held at the cap for a slow site, and the
// speed shown never passes the cap.
#include "RunFixture.h"

namespace veltoweb::test {
namespace {

using L = ProgressLabel;

struct CapCase {
    const char *name;
    int64_t cap;     // the session's cap; 0 none
    int rate;        // bytes per second the transfer runs at
    int goodSpeed;   // the update's good speed
    bool switches;   // the rule moves to the second site when the attempt is 61 seconds old
};

void PrintTo(const CapCase &c, std::ostream *os) { *os << c.name; }

class RateCapRuleTest : public RunTest, public ::testing::WithParamInterface<CapCase> {};

// 200000 bytes: at these rates 61 seconds bring far less than 65 % of the file,
// so only the comparison with the good speed (or the cap) keeps the rule quiet.
TEST_P(RateCapRuleTest, ATransferHeldAtTheCapIsNotSlow)
{
    const CapCase &c = GetParam();
    state().maxRate = c.cap;
    setSites({QStringLiteral("http://one.example"), QStringLiteral("http://two.example")});
    const QByteArray body = content(200000);
    addUpdate(QStringLiteral("CAP"), QString(), {fileFor("f.bin", body)}, c.goodSpeed);
    const auto wholeSecs = (200000 + c.rate - 1) / c.rate;  // whole seconds, rounded up
    engine->attempts = {serve(body, double(wholeSecs), c.rate), serve(body, 1)};

    run();

    EXPECT_EQ(ui->count(QStringLiteral("lowSpeed")), 0);
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    EXPECT_EQ(engine->openedUrls().size(), c.switches ? 2 : 1);
    EXPECT_EQ(state().curSite, c.switches ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RateCapRuleTest,
    ::testing::Values(
        // Without a cap the same transfer is slow: the rule switches sites.
        CapCase{"NoCapSlowerThanGoodSpeed", 0, 1000, 1000000, true},
        CapCase{"AtACapBelowGoodSpeed", 1000, 1000, 1000000, false},
        // Measured speeds stay a little under the cap: 9/10 of it is good.
        CapCase{"JustUnderTheCap", 1000, 900, 1000000, false},
        CapCase{"WellUnderTheCap", 1000, 899, 1000000, true},
        // A cap below lowSpeedMin (500) does not make a capped transfer slow either.
        CapCase{"AtACapBelowLowSpeedMin", 400, 400, 1000000, false},
        // A cap above the good speed changes nothing: the good speed decides.
        CapCase{"CapAboveGoodSpeedSlowSite", 1000000, 1000, 2000, true},
        CapCase{"CapAboveGoodSpeedGoodSite", 1000000, 2000, 2000, false}),
    [](const ::testing::TestParamInfo<CapCase> &info) { return std::string(info.param.name); });

TEST_F(RunTest, OnTheLastSiteACappedTransferAsksNothing)
{
    state().maxRate = 1000;
    const QByteArray body = content(200000);
    addUpdate(QStringLiteral("CAP"), QString(), {fileFor("f.bin", body)}, 1000000);
    engine->attempts = {serve(body, 200, 1000)};
    ui->onLowSpeed = [] { return Choice::GiveUp; };

    run();

    EXPECT_EQ(ui->count(QStringLiteral("lowSpeed")), 0);
    EXPECT_FALSE(state().cancelRequested);
    EXPECT_EQ(state().updates.at(1).state, UpdateState::Complete);
    EXPECT_EQ(view->label(L::Speed), QStringLiteral("0.98 kb/sec"));  // 1000 bytes a second
}

// Averages over whole clock seconds can pass the cap for a moment (a second
// and a half read as one); the window shows the cap then, and estimates the
// time left from it.
TEST_F(RunTest, TheSpeedShownNeverPassesTheCap)
{
    const QByteArray body = content(15000);
    addUpdate(QStringLiteral("CAP"), QString(), {fileFor("f.bin", body)});
    engine->attempts = {serve(body, 10, 1500)};
    state().maxRate = 1000;

    run();

    const QStringList speed = view->labelHistory(L::Speed);
    ASSERT_GE(speed.size(), 3);
    EXPECT_EQ(speed.at(1), QStringLiteral("0.00 kb/sec"));
    for (int i = 2; i < speed.size(); ++i)
        EXPECT_EQ(speed.at(i), QStringLiteral("0.98 kb/sec")) << i;
    // 1500 of 15000 bytes after a second: 13500 left at 1000 a second (13.5 s, to even).
    EXPECT_EQ(view->labelHistory(L::TimeRemainingTot).at(2), QStringLiteral("14 sec"));
    EXPECT_EQ(view->labelHistory(L::TimeRemainingFile).at(1), QStringLiteral("14 sec"));

    // Uncapped, the same transfer shows what it measured.
    const QByteArray next = content(15000, 3);
    addUpdate(QStringLiteral("FREE"), QString(), {fileFor("g.bin", next)});
    engine->attempts = {serve(next, 10, 1500)};
    state().maxRate = 0;
    view = std::make_unique<ScriptedProgressView>(*clock, engine);

    run();

    EXPECT_EQ(view->labelHistory(L::Speed).at(2), QStringLiteral("1.46 kb/sec"));
    EXPECT_EQ(view->labelHistory(L::TimeRemainingTot).at(2), QStringLiteral("9 sec"));
}

}  // namespace
}  // namespace veltoweb::test
