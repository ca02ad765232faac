// The low-speed rule: its boundaries, the move to the next site, and the
// low-speed prompt on the last site.
#include "RunFixture.h"

#include "text/Formats.h"

namespace veltoweb::test {
namespace {

using L = ProgressLabel;

struct RuleCase {
    const char *name;
    int size;        // file size; the transfer runs at `rate` until the whole file is there
    int rate;        // bytes per second
    int goodSpeed;   // the update's good speed
    bool switches;   // the rule moves to the second site when the attempt is 61 seconds old
};

void PrintTo(const RuleCase &c, std::ostream *os) { *os << c.name; }

class LowSpeedRuleTest : public RunTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(LowSpeedRuleTest, AppliesOnlyPastTheDelayBelowGoodSpeedAndWhenSlowOrShort)
{
    const RuleCase &c = GetParam();
    setSites({QStringLiteral("http://one.example"), QStringLiteral("http://two.example")});
    const QByteArray body = content(c.size);
    addUpdate(QStringLiteral("LS"), QString(), {fileFor("f.bin", body)}, c.goodSpeed);
    const auto wholeSecs = (c.size + c.rate - 1) / c.rate;  // whole seconds, rounded up
    const double secs = double(wholeSecs);
    engine->attempts = {serve(body, secs, c.rate), serve(body, 1)};

    run();

    EXPECT_EQ(ui->count(QStringLiteral("lowSpeed")), 0);
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    if (c.switches) {
        EXPECT_EQ(engine->openedUrls(),
                  (QStringList{QStringLiteral("http://one.example/f.bin"), QStringLiteral("http://two.example/f.bin")}));
        EXPECT_EQ(engine->openTimes(), (std::vector<double>{0, 61}));
        EXPECT_EQ(state().curSite, 2);
        EXPECT_EQ(engine->trace(), QStringLiteral("open:0 read:0 bytes* close:0 open:0 read:0 bytes* close:0"));
    } else {
        EXPECT_EQ(engine->openedUrls(), QStringList{QStringLiteral("http://one.example/f.bin")});
        EXPECT_EQ(state().curSite, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, LowSpeedRuleTest,
    ::testing::Values(
        // Ends after exactly lowSpeedDelay seconds: 60 is not past the delay.
        RuleCase{"EndsAtTheDelay", 24000, 400, 1000, false},
        RuleCase{"SlowPastTheDelay", 100000, 400, 1000, true},
        RuleCase{"SpeedEqualToGoodSpeed", 100000, 400, 400, false},
        RuleCase{"GoodSpeedZero", 100000, 400, 0, false},
        // At lowSpeedMin the rule needs less than lowSpeedFraction of the file: 30500 < 65000 ...
        RuleCase{"SpeedEqualToMinBelowFraction", 100000, 500, 1000, true},
        // ... but 30500 >= 26000 here.
        RuleCase{"SpeedEqualToMinPastFraction", 40000, 500, 1000, false},
        RuleCase{"SlowerThanMinPastFraction", 30000, 400, 1000, true}),
    [](const ::testing::TestParamInfo<RuleCase> &info) { return std::string(info.param.name); });

TEST_F(RunTest, SlowFileThatArrivedWholeIsStillFetchedFromTheNextSite)
{
    setSites({QStringLiteral("http://one.example"), QStringLiteral("http://two.example")});
    const QByteArray body = content(24400);
    addUpdate(QStringLiteral("LS"), QString(), {fileFor("f.bin", body)}, 1000);
    engine->attempts = {serve(body, 61, 400), serve(body, 1)};

    run();

    EXPECT_EQ(engine->openTimes(), (std::vector<double>{0, 61}));
    EXPECT_EQ(result().bytesReceived, 24400);  // the abandoned attempt's bytes do not count
}

TEST_F(RunTest, ThreeSitesThenThePromptAndNoStopsTheSession)
{
    setSites({QStringLiteral("http://s1"), QStringLiteral("http://s2"), QStringLiteral("http://s3")});
    const QByteArray a = content(100), b = content(100000, 2);
    addUpdate(QStringLiteral("LS"), QStringLiteral("d"), {fileFor("a", a), fileFor("b", b)}, 1000);
    state().updates.at(1).state = UpdateState::ListedPct;
    state().resultText = QStringLiteral("prev");
    // The first file comes quickly from site 1; the second is slow everywhere.
    engine->attempts = {serve(a, 1), serve(b, 250, 400), serve(b, 250, 400), serve(b, 250, 400)};
    int shownAt = -1;
    ui->onLowSpeed = [&] {
        shownAt = static_cast<int>(engine->calls.size());
        return Choice::GiveUp;
    };

    run();

    EXPECT_EQ(engine->openedUrls(), (QStringList{QStringLiteral("http://s1/d/a"), QStringLiteral("http://s1/d/b"),
                                                 QStringLiteral("http://s2/d/b"), QStringLiteral("http://s3/d/b")}));
    EXPECT_EQ(ui->count(QStringLiteral("lowSpeed")), 1);
    EXPECT_EQ(engine->calls.at(static_cast<size_t>(shownAt) - 1).name, QStringLiteral("bytes"));  // during the third transfer
    EXPECT_TRUE(engine->trace().endsWith(QLatin1String("open:0 read:0 bytes* close:0")));
    EXPECT_EQ(state().curSite, 3);
    EXPECT_TRUE(state().cancelRequested);
    EXPECT_FALSE(state().abortOnError);
    EXPECT_EQ(state().resultText, QStringLiteral("INTERRUZIONE:@Scaricamento interrotto su richiesta dell'utente@prev"));
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, QStringLiteral("Scaricamento interrotto !"));
    // One file was finished, so the run counts as partial; the stopped one is left as it was.
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    EXPECT_EQ(state().files.at(2).state, FileState::Pending);
    EXPECT_EQ(state().updates.at(1).state, UpdateState::Partial);
    EXPECT_EQ(result().state, UpdateState::Partial);
    EXPECT_EQ(result().fileCount, 1);
    EXPECT_EQ(state().resultFiles.size(), 1);
}

TEST_F(RunTest, SiTurnsTheRuleOffForTheRunAndTakesThePauseOutOfTheClocks)
{
    const QByteArray body = content(10000);
    addUpdate(QStringLiteral("SLOW"), QString(), {fileFor("f.bin", body)}, 1000);
    // 100 bytes per second: the rule applies at 61 seconds; the user thinks for 30.
    engine->attempts = {serve(body, 130, 100)};
    size_t labelsBeforePrompt = 0;
    ui->onLowSpeed = [&] {
        labelsBeforePrompt = view->labelLog.size();
        clock->advanceSeconds(30);
        return Choice::Again;
    };

    run();

    EXPECT_EQ(ui->count(QStringLiteral("lowSpeed")), 1);  // not again, although still slow
    EXPECT_EQ(engine->openedUrls().size(), 1);
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    EXPECT_EQ(state().updates.at(1).state, UpdateState::Complete);
    // The transfer ended 130 seconds after it began; 30 of them were spent in the prompt.
    EXPECT_DOUBLE_EQ(result().elapsed, Seconds(100));
    EXPECT_EQ(view->label(L::TimeElapsedFile), QStringLiteral("1 min 40 sec"));

    // The refresh that showed the prompt goes on with the time after it, less the pause:
    // 6100 bytes in 61 seconds.
    QString speedAfter, elapsedAfter;
    for (size_t i = labelsBeforePrompt; i < view->labelLog.size(); ++i) {
        const auto &[which, text] = view->labelLog[i];
        if (which == L::Speed && speedAfter.isNull())
            speedAfter = text;
        if (which == L::TimeElapsedTot && elapsedAfter.isNull())
            elapsedAfter = text;
    }
    EXPECT_EQ(speedAfter, QStringLiteral("0.10 kb/sec"));
    EXPECT_EQ(elapsedAfter, QStringLiteral("1 min 1 sec"));

    // The next run has the rule again.
    const QByteArray next = content(10000, 3);
    addUpdate(QStringLiteral("SLOW2"), QString(), {fileFor("g.bin", next)}, 1000);
    engine->attempts = {serve(next, 130, 100)};
    ui->onLowSpeed = [] { return Choice::GiveUp; };
    view = std::make_unique<ScriptedProgressView>(*clock, engine);

    run();

    EXPECT_EQ(ui->count(QStringLiteral("lowSpeed")), 2);
    EXPECT_TRUE(state().cancelRequested);
    EXPECT_EQ(state().updates.at(2).state, UpdateState::Listed);
    EXPECT_EQ(result(2).state, UpdateState::Listed);
    EXPECT_EQ(state().runCount, 2);
}

}  // namespace
}  // namespace veltoweb::test
