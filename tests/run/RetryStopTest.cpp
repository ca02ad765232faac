// Engine failures and the retry prompt; the stop prompt and stops at each
// point of a run; the interruption texts and the closing notice.
#include "RunFixture.h"

#include "text/Formats.h"

#include <QFileInfo>

namespace veltoweb::test {
namespace {

// The exact result text that every test ending in a confirmed stop compares against; unlike the
// error text built in the retry test, it carries no error code.
const QString kStopText = QStringLiteral("INTERRUZIONE:@Scaricamento interrotto su richiesta dell'utente@");

// The retry prompt and the stop prompt share this title, the Yes/No buttons, the question icon and
// No as the default button.
void expectYesNoQuestion(const MessageBoxSpec &box, const QString &text)
{
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.title, QStringLiteral("Stop"));
    EXPECT_EQ(box.buttons, MsgButtons::YesNo);
    EXPECT_EQ(box.icon, MsgIcon::Question);
    // The default matters: StopAnsweredNoLetsTheRunFinish presses stop with no scripted answer and
    // expects the run to carry on, as after No.
    EXPECT_EQ(box.defaultButton, MsgAnswer::No);
}

// The closing notice; a run ended by an error gives its reason on a line below.
void expectInterruptedNotice(const MessageBoxSpec &box, const QString &reason = QString())
{
    // An empty reason gives the bare notice; otherwise the reason follows a CRLF, so
    // TransferFailsNo expects the notice, then "\r\n", then "disco pieno".
    EXPECT_EQ(box.text, QStringLiteral("Scaricamento interrotto !") + (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason));
    EXPECT_EQ(box.title, QStringLiteral("Servizio aggiornamento prodotti Quarna"));
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
    EXPECT_EQ(box.icon, MsgIcon::Information);
}

// Open makes the first open return -1. Start lets the open succeed and makes the read return -1.
// Transfer lets bytes arrive and then fails. Each gives its own engine trace in the table below.
enum class Failing { Open, Start, Transfer };

// The hex must be the code's 32-bit two's-complement value in eight upper-case digits: 12007 gives
// 00002EE7, 11 gives 0000000B and -2 gives FFFFFFFE.
struct RetryCase {
    const char *name;
    Failing where;
    bool retry;           // the answer to the retry prompt
    int32_t code;         // the engine's saved error code
    const char *hex;      // how the prompt shows it
    const char *reason;   // the line below the code
    // Compared whole with engine->trace(), so every call, result and space counts.
    const char *trace;    // the engine calls of the run
};

// Lets GoogleTest show a failing parameter by its name.
void PrintTo(const RetryCase &c, std::ostream *os) { *os << c.name; }

class RetryPromptTest : public RunTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryPromptTest, YesTriesTheFileAgainAndNoEndsTheRunWithTheErrorText)
{
    const RetryCase &c = GetParam();
    const QByteArray body = content(1000);
    addUpdate(QStringLiteral("R"), QString(), {fileFor("r.zip", body)});
    state().resultText = QStringLiteral("old");
    // Three seconds at 100 bytes a second is the pace that leaves the 300-byte partial file in
    // FailedTransferLeavesItsPartialFile; the failure kind and the saved error code are laid over
    // it afterwards.
    EngineAttempt bad = serve(body, 3, 100);
    bad.errorCode = c.code;
    if (c.where == Failing::Open)
        bad.openResult = -1;
    else if (c.where == Failing::Start)
        bad.readResult = -1;
    else
        bad.fails = true;
    // The attempts are used in order. After Yes, the run consumes the second one, a clean
    // two-second transfer of the same body; after No, it is never opened.
    engine->attempts = {bad, serve(body, 2)};
    // Only the retry prompt gets a scripted answer; the closing notice shown after No is an Ok
    // box.
    ui->boxAnswers = {c.retry ? MsgAnswer::Yes : MsgAnswer::No};

    run();

    // The traces show when a close is owed: OpenFailsNo has none because nothing was opened, while
    // each case whose open succeeded ends its failed attempt with close:0.
    EXPECT_EQ(engine->trace(), QString::fromLatin1(c.trace));
    ASSERT_GE(ui->boxes.size(), 1u);
    // For TransferFailsYes the expected text is "Errore 12056, 0x00002F18 durante lo scaricamento
    // del file r.zip", then CRLF, the reason, CRLF and "Ritentare ?".
    expectYesNoQuestion(ui->boxes[0], QStringLiteral("Errore %1, 0x").arg(c.code) + QLatin1String(c.hex)
                                          + QStringLiteral(" durante lo scaricamento del file r.zip\r\n")
                                          + QString::fromUtf8(c.reason) + QStringLiteral("\r\nRitentare ?"));
    if (c.retry) {
        EXPECT_EQ(ui->boxes.size(), 1u);
        // A Yes answer leaves abortOnError clear, so the run goes on as if the first attempt had
        // not happened.
        EXPECT_FALSE(state().abortOnError);
        EXPECT_EQ(state().files.at(1).state, FileState::Received);
        EXPECT_EQ(state().updates.at(1).state, UpdateState::Complete);
        // In TransferFailsYes the failed attempt wrote 300 bytes; the figure is the retry's 1000,
        // not 1300.
        EXPECT_EQ(result().bytesReceived, 1000);  // the failed attempt's bytes are not counted
        // A retry that then succeeds leaves the earlier result text "old" as it was.
        EXPECT_EQ(state().resultText, QStringLiteral("old"));
    } else {
        // Two boxes after No: the retry prompt, then the closing notice carrying the same reason
        // line.
        ASSERT_EQ(ui->boxes.size(), 2u);
        expectInterruptedNotice(ui->boxes[1], QString::fromUtf8(c.reason));
        EXPECT_TRUE(state().abortOnError);
        // No ends the run through abortOnError alone; cancelRequested, which a confirmed stop
        // sets, stays false.
        EXPECT_FALSE(state().cancelRequested);
        // The error text goes in front of the earlier text: for TransferFailsNo it reads
        // "INTERRUZIONE:@Scaricamento interrotto a causa di un errore (28, 0x0000001C)@old".
        EXPECT_EQ(state().resultText, QStringLiteral("INTERRUZIONE:@Scaricamento interrotto a causa di un errore (%1, 0x").arg(c.code)
                                          + QLatin1String(c.hex) + QStringLiteral(")@old"));
        // Nothing advances: the file stays Pending and the update Listed. The record is written
        // with state Listed and no files, so no file copies are added.
        EXPECT_EQ(state().files.at(1).state, FileState::Pending);
        EXPECT_EQ(state().updates.at(1).state, UpdateState::Listed);
        EXPECT_EQ(result().state, UpdateState::Listed);
        EXPECT_EQ(result().fileCount, 0);
        EXPECT_EQ(state().resultFiles.size(), 0);
        // The run is counted once even though it ended in an error.
        EXPECT_EQ(state().runCount, 1);
    }
}

// Each failure point is paired with both answers; the test names come from the name field.
INSTANTIATE_TEST_SUITE_P(
    AttemptStates, RetryPromptTest,
    ::testing::Values(
        RetryCase{"OpenFailsYes", Failing::Open, true, 12007, "00002EE7", "connessione rifiutata dal server",
                  "open:-1 error open:0 read:0 bytes* close:0"},
        RetryCase{"OpenFailsNo", Failing::Open, false, -2, "FFFFFFFE", "errore sconosciuto", "open:-1 error"},
        RetryCase{"StartFailsYes", Failing::Start, true, 11, "0000000B", "risorse del sistema esaurite",
                  "open:0 read:-1 error close:0 open:0 read:0 bytes* close:0"},
        // After No the open URL of the transfer that never started is closed at the run's end.
        RetryCase{"StartFailsNo", Failing::Start, false, 11, "0000000B", "risorse del sistema esaurite",
                  "open:0 read:-1 error close:0"},
        RetryCase{"TransferFailsYes", Failing::Transfer, true, 12056, "00002F18", "connessione interrotta dal server",
                  "open:0 read:0 bytes* error close:0 open:0 read:0 bytes* close:0"},
        RetryCase{"TransferFailsNo", Failing::Transfer, false, 28, "0000001C", "disco pieno",
                  "open:0 read:0 bytes* error close:0"}),
    [](const ::testing::TestParamInfo<RetryCase> &info) { return std::string(info.param.name); });

// The bytes written before the failure stay on disk after No: three seconds at 100 bytes a second
// give 300.
TEST_F(RunTest, FailedTransferLeavesItsPartialFile)
{
    const QByteArray body = content(1000);
    addUpdate(QStringLiteral("R"), QString(), {fileFor("r.zip", body)});
    EngineAttempt bad = serve(body, 3, 100);
    bad.fails = true;
    engine->attempts = {bad};
    ui->boxAnswers = {MsgAnswer::No};

    run();

    EXPECT_EQ(QFileInfo(path("r.zip")).size(), 300);
}

// Flags left set before the run are dropped: the file is fetched, the update ends Complete,
// cancelRequested ends false, and no box or interruption text appears.
TEST_F(RunTest, StopAskedBeforeTheRunIsDropped)
{
    const QByteArray body = content(100);
    addUpdate(QStringLiteral("S"), QString(), {fileFor("s", body)});
    engine->attempts = {serve(body, 1)};
    state().cancelRequested = true;
    state().abortOnError = true;

    run();

    EXPECT_EQ(state().updates.at(1).state, UpdateState::Complete);
    EXPECT_FALSE(state().cancelRequested);
    EXPECT_TRUE(state().resultText.isEmpty());
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(RunTest, StopPromptYesSetsTheStopAndClearsTheErrorNoChangesNothing)
{
    // stopPressed works without perform. The scripted answers are consumed in order: No for the
    // first press, Yes for the second.
    DownloadRun runner(state(), current, *ui);
    state().abortOnError = true;
    ui->boxAnswers = {MsgAnswer::No, MsgAnswer::Yes};

    // A No answer changes neither flag, not even the abortOnError set above.
    runner.stopPressed();
    EXPECT_FALSE(state().cancelRequested);
    EXPECT_TRUE(state().abortOnError);

    // Yes sets cancelRequested and clears abortOnError, so a stop takes the place of an error left
    // pending.
    runner.stopPressed();
    EXPECT_TRUE(state().cancelRequested);
    EXPECT_FALSE(state().abortOnError);

    ASSERT_EQ(ui->boxes.size(), 2u);
    for (const MessageBoxSpec &box : ui->boxes)
        expectYesNoQuestion(box, QStringLiteral("Interruzione dello scaricamento ?"));
}

TEST_F(RunTest, StopDuringTheWaitClosesTheTransferAndLeavesTheFileAsItWas)
{
    const QByteArray a = content(100, 1), b = content(5000, 2);
    addUpdate(QStringLiteral("S"), QString(), {fileFor("a", a), fileFor("b", b)});
    // Starts from ListedPct so that Partial is seen to replace it; in StopOnTheFirstFile, where
    // nothing is received, ListedPct survives.
    state().updates.at(1).state = UpdateState::ListedPct;
    // Fifty seconds at 100 bytes a second covers the 5000 bytes, so the stop lands mid-transfer;
    // the first file arrives whole in one second.
    EngineAttempt slow = serve(b, 50, 100);
    // Each busy close returns -1 and is called again, which gives the two close:-1 entries before
    // close:0 in the trace.
    slow.closeBusy = 2;  // the worker takes a while to notice the stop
    engine->attempts = {serve(a, 1), slow};
    DownloadRun runner(state(), current, *ui);
    int pumpsAtClose = 0;
    view->onWake = [&](int n) {
        if (n == 8) {  // three seconds into the second file
            ui->boxAnswers = {MsgAnswer::Yes};
            runner.stopPressed();
        }
    };
    // Records which pump saw a busy close as the engine's latest call; it stays 0 unless a pump
    // runs before the close is repeated.
    view->onMessages = [&](int n) {
        if (!engine->calls.empty() && engine->calls.back().name == QLatin1String("close")
            && engine->calls.back().result == -1)
            pumpsAtClose = n;
    };

    runner.perform(*view);

    EXPECT_EQ(engine->trace(),
              QStringLiteral("open:0 read:0 bytes* close:0 open:0 read:0 bytes* close:-1 close:-1 close:0"));
    EXPECT_GT(pumpsAtClose, 0);  // messages are pumped between close calls
    EXPECT_TRUE(state().cancelRequested);
    EXPECT_EQ(state().resultText, kStopText);
    // The stop prompt, then the closing notice with no reason line.
    ASSERT_EQ(ui->boxes.size(), 2u);
    expectInterruptedNotice(ui->boxes[1]);
    // Only the first file counts: the stopped file's partial bytes go neither into its diskSize
    // nor into bytesReceived, which stays at the first file's 100.
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    EXPECT_EQ(state().files.at(2).state, FileState::Pending);
    EXPECT_EQ(state().files.at(2).diskSize, 0);
    EXPECT_EQ(state().updates.at(1).state, UpdateState::Partial);
    EXPECT_EQ(result().state, UpdateState::Partial);
    EXPECT_EQ(result().fileCount, 1);
    EXPECT_EQ(result().bytesReceived, 100);
    EXPECT_LT(QFileInfo(path("b")).size(), 5000);  // the partial file stays
}

// Stop at the third wake of the only file's 50-second transfer. With no file received, the update
// keeps ListedPct, yet a record is still written, with state Listed, no files and the update's
// name, and the run is counted.
TEST_F(RunTest, StopOnTheFirstFileLeavesTheUpdateStateAndAnEmptyRecord)
{
    const QByteArray body = content(5000);
    addUpdate(QStringLiteral("S"), QString(), {fileFor("a", body)});
    state().updates.at(1).state = UpdateState::ListedPct;
    engine->attempts = {serve(body, 50, 100)};
    DownloadRun runner(state(), current, *ui);
    view->onWake = [&](int n) {
        if (n == 3) {
            ui->boxAnswers = {MsgAnswer::Yes};
            runner.stopPressed();
        }
    };

    runner.perform(*view);

    EXPECT_EQ(state().updates.at(1).state, UpdateState::ListedPct);
    EXPECT_EQ(result().state, UpdateState::Listed);
    EXPECT_EQ(result().fileCount, 0);
    EXPECT_EQ(result().name, QStringLiteral("S"));
    EXPECT_DOUBLE_EQ(result().elapsed, Seconds(1));  // as of the last refresh
    EXPECT_EQ(state().runCount, 1);
    EXPECT_EQ(state().resultText, kStopText);
}

TEST_F(RunTest, StopAnsweredNoLetsTheRunFinish)
{
    const QByteArray body = content(500);
    addUpdate(QStringLiteral("S"), QString(), {fileFor("a", body)});
    engine->attempts = {serve(body, 5, 100)};
    DownloadRun runner(state(), current, *ui);
    view->onWake = [&](int n) {
        // Stopping at the second wake shows one Stop box and lets the transfer run on to Complete.
        if (n == 2)
            runner.stopPressed();  // no scripted answer: the default button, No
    };

    runner.perform(*view);

    EXPECT_EQ(ui->count(QStringLiteral("box:Stop")), 1);
    EXPECT_FALSE(state().cancelRequested);
    EXPECT_EQ(state().updates.at(1).state, UpdateState::Complete);
}

// Where a stop can land after a failed attempt whose retry was answered Yes: before the retry's
// open, or during the pump while the failed attempt's close is still busy.
enum class StopPoint { BeforeNextOpen, WhileClosing };

const char *NameOf(StopPoint p) { return p == StopPoint::BeforeNextOpen ? "BeforeNextOpen" : "WhileClosing"; }
void PrintTo(StopPoint p, std::ostream *os) { *os << NameOf(p); }

class StopBetweenAttemptsTest : public RunTest, public ::testing::WithParamInterface<StopPoint> {};

TEST_P(StopBetweenAttemptsTest, NoFurtherAttemptRuns)
{
    const QByteArray body = content(100);
    addUpdate(QStringLiteral("S"), QString(), {fileFor("a", body), fileFor("b", body)});
    EngineAttempt first;
    if (GetParam() == StopPoint::BeforeNextOpen) {
        first.openResult = -1;
    } else {
        first.readResult = -1;
        first.closeBusy = 1;
    }
    // The first attempt has only its failure set. The two served attempts after it would be
    // consumed only if the stop did not take hold.
    engine->attempts = {first, serve(body), serve(body)};
    ui->boxAnswers = {MsgAnswer::Yes, MsgAnswer::Yes};  // retry, then stop
    DownloadRun runner(state(), current, *ui);
    bool stopped = false;
    // The first pump after the retry prompt presses stop once; the flag keeps it to one press on
    // later pumps.
    view->onMessages = [&](int) {
        if (!stopped && ui->boxes.size() == 1) {  // the first pump after the retry prompt
            stopped = true;
            runner.stopPressed();
        }
    };

    runner.perform(*view);

    // In WhileClosing the busy close returns -1, the stop arrives during the pump, the close then
    // succeeds and no further open follows, so attempts two and three stay unused.
    if (GetParam() == StopPoint::BeforeNextOpen)
        // The stop comes in just before the next open: the transfer is started and closed at once.
        EXPECT_EQ(engine->trace(), QStringLiteral("open:-1 error open:0 read:0 close:0"));
    else
        EXPECT_EQ(engine->trace(), QStringLiteral("open:0 read:-1 error close:-1 close:0"));
    EXPECT_TRUE(state().cancelRequested);
    EXPECT_EQ(state().resultText, kStopText);
    // Since no file was received, the file stays Pending, the update Listed and the record has no
    // files, as after an error answered No.
    EXPECT_EQ(state().files.at(1).state, FileState::Pending);
    EXPECT_EQ(state().updates.at(1).state, UpdateState::Listed);
    EXPECT_EQ(result().fileCount, 0);
}

// Instance names come from NameOf, the same names PrintTo shows.
INSTANTIATE_TEST_SUITE_P(Points, StopBetweenAttemptsTest,
                         ::testing::Values(StopPoint::BeforeNextOpen, StopPoint::WhileClosing),
                         [](const auto &info) { return std::string(NameOf(info.param)); });

}  // namespace
}  // namespace veltoweb::test
