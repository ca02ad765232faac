// The engine's side of an attempt: the body limit set before each opening,
// the opening waited for with the window responsive and a stop honoured, and
// an open transfer always closed before the completion event goes away.
#include "RunFixture.h"
#include "run/RunTransfer.h"

#include <QFileInfo>
#include <stdexcept>

namespace veltoweb::test {
namespace {

const QString kStopText = QStringLiteral("INTERRUZIONE:@Scaricamento interrotto su richiesta dell'utente@");

TEST_F(RunTest, EveryOpeningIsLimitedToTheFilesListedSize)
{
    const QByteArray a = content(1000, 1), b = content(2000, 2);
    FileEntry odd = fileFor("c", QByteArray(), false);
    odd.size = -5;  // a negative size limits the body to nothing
    addUpdate(QStringLiteral("L"), QString(), {fileFor("a", a), fileFor("b", b), odd});
    EngineAttempt failed = serve(b);
    failed.openResult = -1;
    engine->attempts = {serve(a), failed, serve(b), serve(QByteArray())};
    ui->boxAnswers = {MsgAnswer::Yes};  // b once more

    run();

    EXPECT_EQ(engine->maxBytes, (std::vector<int64_t>{1000, 2000, 2000, 0}));
    EXPECT_EQ(engine->trace(), QStringLiteral("open:0 read:0 bytes* close:0 open:-1 error open:0 read:0 bytes* close:0 "
                                              "open:0 read:0 bytes* close:0"));
}

struct OpeningCase {
    const char *name;
    int stopAtWake;     // 0: no stop
    const char *trace;  // the engine calls
};

void PrintTo(const OpeningCase &c, std::ostream *os) { *os << c.name; }

class SlowOpeningTest : public RunTest, public ::testing::WithParamInterface<OpeningCase> {};

// An opening of 20 s (a server that trickles): the window waits for it in
// slices of at most 500 ms with the busy pointer on, refreshes no figures, and
// a stop during it closes the opening and ends the run as a stop.
TEST_P(SlowOpeningTest, WaitsWithTheWindowResponsive)
{
    const OpeningCase &c = GetParam();
    const QByteArray body = content(300);
    addUpdate(QStringLiteral("O"), QString(), {fileFor("o", body)});
    EngineAttempt slow = serve(body, 1);
    slow.openAfter = 20;
    slow.closeBusy = c.stopAtWake ? 1 : 0;  // the worker takes a moment to end the opening
    engine->attempts = {slow};
    DownloadRun runner(state(), current, *ui);
    int wakesWhileOpening = 0;
    view->onWake = [&](int n) {
        if (engine->trace() == QLatin1String("open:0"))
            ++wakesWhileOpening;
        if (n == c.stopAtWake) {
            ui->boxAnswers = {MsgAnswer::Yes};
            runner.stopPressed();
        }
    };

    runner.perform(*view);

    EXPECT_EQ(engine->trace(), QLatin1String(c.trace));
    EXPECT_EQ(view->pointerLog, (std::vector<bool>{true, false}));
    if (c.stopAtWake) {
        EXPECT_EQ(wakesWhileOpening, c.stopAtWake);
        EXPECT_TRUE(view->labelHistory(ProgressLabel::BytesReceivedFile).isEmpty());  // no figures while opening
        EXPECT_EQ(state().resultText, kStopText);
        EXPECT_EQ(state().files.at(1).state, FileState::Pending);
        EXPECT_EQ(result().fileCount, 0);
    } else {
        EXPECT_EQ(wakesWhileOpening, 40);  // 20 s in waits of 500 ms
        EXPECT_TRUE(state().resultText.isEmpty());
        EXPECT_EQ(state().files.at(1).state, FileState::Received);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowOpeningTest,
                         ::testing::Values(OpeningCase{"StopDuringTheOpening", 3, "open:0 close:-1 close:0"},
                                           OpeningCase{"OpeningThatEnds", 0, "open:0 read:0 bytes* close:0"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ThrowCase {
    const char *name;
    double openAfter;  // the window throws at its third wake-up: in the opening, or in the transfer
};

void PrintTo(const ThrowCase &c, std::ostream *os) { *os << c.name; }

class WindowThrowsTest : public RunTest, public ::testing::WithParamInterface<ThrowCase> {};

// An exception out of the window ends the run, but only after the opening or
// transfer was closed: the scripted engine fails the test when closeUrl comes
// after the event was released.
TEST_P(WindowThrowsTest, TheTransferIsClosedBeforeTheEventGoes)
{
    const QByteArray body = content(5000);
    addUpdate(QStringLiteral("T"), QString(), {fileFor("t", body)});
    EngineAttempt attempt = serve(body, -1, 100);  // ends only when closed
    attempt.openAfter = GetParam().openAfter;
    attempt.closeBusy = 2;
    engine->attempts = {attempt};
    view->onWake = [](int n) {
        if (n == 3)
            throw std::runtime_error("the window went away");
    };

    EXPECT_THROW(run(), std::runtime_error);

    EXPECT_TRUE(engine->trace().endsWith(QLatin1String("close:-1 close:-1 close:0"))) << engine->trace().toStdString();
}

// A worker that never ends does not hold the unwinding forever: the closes
// stop after RunTransfer::kCloseTries, and the exception goes on.
TEST_F(RunTest, AWorkerThatNeverEndsIsGivenUpAfterBoundedCloses)
{
    const QByteArray body = content(5000);
    addUpdate(QStringLiteral("T"), QString(), {fileFor("t", body)});
    EngineAttempt attempt = serve(body, -1, 100);  // ends only when closed ...
    attempt.closeBusy = 1000000;                   // ... which it never is
    engine->attempts = {attempt};
    view->onWake = [](int n) {
        if (n == 3)
            throw std::runtime_error("the window went away");
    };

    EXPECT_THROW(run(), std::runtime_error);

    int closes = 0;
    for (const EngineCall &c : engine->calls)
        closes += c.name == QLatin1String("close");
    EXPECT_EQ(closes, RunTransfer::kCloseTries);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowThrowsTest,
                         ::testing::Values(ThrowCase{"DuringTheOpening", 100}, ThrowCase{"DuringTheTransfer", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltoweb::test
