// Files at the top of the 32-bit size range: sizes are compared and added in
// 64 bits, the engine's 32-bit byte count is unwrapped, and no figure of the
// window, the result or the report is negative. The copies are sparse files
// (a hole, nothing written), so no test writes 2 GiB.
#include "RunFixture.h"

#include "outputs/Report.h"

#include <limits>

namespace veltoweb::test {
namespace {

using L = ProgressLabel;

constexpr int32_t kTop = std::numeric_limits<int32_t>::max();  // 2,147,483,647

FileEntry largeFile(const QString &name)
{
    FileEntry f;
    f.name = name;
    f.kind = QStringLiteral("P");
    f.tag = QStringLiteral("BIG001");
    f.descr = QStringLiteral("Grande");
    f.size = kTop;
    f.checksum = -1;  // a sparse copy is all zeros: the size alone decides
    return f;
}

EngineAttempt sparse(int64_t bytes)
{
    EngineAttempt a;
    a.sparseTo = bytes;
    a.endAfter = 3;
    a.bytesPerSec = 1 << 30;  // polled while running: the count passes 2^31 and wraps
    return a;
}

// Every figure the window showed, none negative.
void expectNoNegativeFigure(const ScriptedProgressView &view)
{
    for (L label : {L::BytesReceivedFile, L::BytesReceivedTot, L::SizeFile, L::SizeTot, L::Speed,
                    L::TimeRemainingFile, L::TimeRemainingTot, L::TimeElapsedFile, L::TimeElapsedTot})
        for (const QString &text : view.labelHistory(label))
            EXPECT_FALSE(text.contains(QLatin1Char('-'))) << text.toStdString();
    for (ProgressBar bar : {ProgressBar::File, ProgressBar::Tot})
        for (int w : view.barHistory(bar))
            EXPECT_GE(w, 0);
}

// Listed at 2,147,483,647 bytes and served 4,096 bytes longer: the copy is
// the wrong size (DIM), the run is partial and nothing is handed off.
TEST_F(RunTest, CopyLongerThanTheLargestSizeIsTheWrongSize)
{
    addUpdate(QStringLiteral("BIG"), QString(), {largeFile(QStringLiteral("big.bin"))});
    engine->attempts = {sparse(int64_t{kTop} + 4096)};

    run();

    const FileEntry &f = state().files.at(1);
    EXPECT_EQ(f.state, FileState::SizeError);
    EXPECT_EQ(f.diskSize, int64_t{kTop} + 4096);
    EXPECT_EQ(result().state, UpdateState::Partial);
    EXPECT_EQ(result().bytesReceived, int64_t{kTop} + 4096);
    EXPECT_EQ(view->label(L::BytesReceivedFile), QStringLiteral("2,147,487,743"));
    expectNoNegativeFigure(*view);
    EXPECT_FALSE(QFile::exists(path("LISTA")));

    FinishReport(state());
    EXPECT_TRUE(state().resultText.contains(QStringLiteral("PARZIALE@BIG@2,147,487,743@")))
        << state().resultText.toStdString();
    EXPECT_TRUE(state().resultText.contains(QStringLiteral("@big.bin@2,147,487,743@2,147,483,647@DIM@")));
    EXPECT_TRUE(state().reportText.contains(
        QStringLiteral("       big.bin           2,147,487,743    2,147,483,647   Errore (dim)\r\n")))
        << state().reportText.toStdString();
    EXPECT_FALSE(QFile::exists(path("velto.ok")));
}

// Two files of exactly 2,147,483,647 bytes: both OK, and the run's byte
// count is their 64-bit sum, not a wrapped or clamped one.
TEST_F(RunTest, TwoLargestFilesAddUpInSixtyFourBits)
{
    addUpdate(QStringLiteral("BIG"), QString(), {largeFile(QStringLiteral("a.bin")), largeFile(QStringLiteral("b.bin"))});
    engine->attempts = {sparse(kTop), sparse(kTop)};

    run();

    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    EXPECT_EQ(state().files.at(2).state, FileState::Received);
    EXPECT_EQ(result().state, UpdateState::Complete);
    EXPECT_EQ(result().bytesReceived, int64_t{kTop} * 2);
    EXPECT_EQ(view->label(L::SizeTot), QStringLiteral("(di 4,294,967,294)"));
    EXPECT_EQ(view->label(L::BytesReceivedTot), QStringLiteral("4,294,967,294"));
    expectNoNegativeFigure(*view);
    EXPECT_EQ(readFile(path("LISTA")), QByteArray("a.bin\r\nb.bin\r\n"));

    FinishReport(state());
    EXPECT_TRUE(state().resultText.contains(QStringLiteral("SUCCESSO@BIG@4,294,967,294@")))
        << state().resultText.toStdString();
    EXPECT_TRUE(state().reportText.contains(QStringLiteral("Bytes totali trasferiti:  4,294,967,294\r\n")));
}

}  // namespace
}  // namespace veltoweb::test
