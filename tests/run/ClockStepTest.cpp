// A step of the wall clock during a steady transfer (an NTP correction, a
// resume from suspend, the time set by hand) changes no duration: the file
// keeps its site, no low-speed question is asked, speeds and elapsed times
// stay those of the transfer, and the start time is the wall clock's.
#include "RunFixture.h"

#include "text/Formats.h"
#include "run/RunFigures.h"

namespace veltoweb::test {
namespace {

using L = ProgressLabel;

struct StepCase {
    const char *name;
    double step;  // seconds the wall clock jumps by, five seconds into the transfer
    int sites;    // two: the rule would move to the second site; one: it would ask
};

void PrintTo(const StepCase &c, std::ostream *os) { *os << c.name; }

class ClockStepTest : public RunTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ClockStepTest, AStepOfTheWallClockChangesNoDuration)
{
    const StepCase &c = GetParam();
    QStringList sites{QStringLiteral("http://one.example")};
    if (c.sites == 2)
        sites << QStringLiteral("http://two.example");
    setSites(sites);
    // 200 kB/s for 20 s; a good speed close below it, so any slower reading would trip the rule.
    constexpr int kRate = 200000, kSecs = 20;
    const QByteArray body = content(kRate * kSecs);
    addUpdate(QStringLiteral("CS"), QString(), {fileFor("f.bin", body)}, 150000);
    engine->attempts = {serve(body, kSecs, kRate), serve(body, 1)};
    const DateTime wallAtStart = clock->now();
    view->onWake = [&](int wakeup) {
        if (wakeup == 10)  // 5 s in (waits of 500 ms)
            clock->stepWall(c.step);
    };

    run();

    EXPECT_EQ(engine->openedUrls(), QStringList{QStringLiteral("http://one.example/f.bin")});
    EXPECT_EQ(ui->count(QStringLiteral("lowSpeed")), 0);
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    for (const QString &speed : view->labelHistory(L::Speed))
        EXPECT_TRUE(speed.isEmpty() || speed == SpeedText(0) || speed == SpeedText(kRate)) << speed.toStdString();
    EXPECT_EQ(view->label(L::TimeElapsedTot), DurationText(Seconds(kSecs)));
    EXPECT_EQ(view->label(L::TimeElapsedFile), DurationText(Seconds(kSecs)));
    EXPECT_DOUBLE_EQ(result().elapsed, Seconds(kSecs));
    EXPECT_EQ(DateTimeText(result().startTime), DateTimeText(wallAtStart));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ClockStepTest,
    ::testing::Values(StepCase{"NoStep", 0, 2},
                      StepCase{"Forward2MinTwoSites", 120, 2},
                      StepCase{"Forward1HourTwoSites", 3600, 2},
                      StepCase{"Back1HourTwoSites", -3600, 2},
                      StepCase{"Forward2MinOneSite", 120, 1},
                      StepCase{"Forward1HourOneSite", 3600, 1},
                      StepCase{"Back1HourOneSite", -3600, 1}),
    [](const ::testing::TestParamInfo<StepCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltoweb::test
