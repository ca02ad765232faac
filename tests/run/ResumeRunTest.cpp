// Resuming inside a run: a partial copy tied to its answer is continued, the
// figures start at the bytes kept while speeds count the bytes received now,
// a failed or slow attempt is continued by the next one, and a copy without
// its record, a failed file or the setting off is fetched whole.
#include "RunFixture.h"

#include "files/PartialCopy.h"
#include "Settings.h"

namespace veltoweb::test {
namespace {

using L = ProgressLabel;

const QByteArray kTag = QByteArrayLiteral("\"v1\"");
const QByteArray kUrl = QByteArrayLiteral("http://one.example/agg/f.bin");

class ResumeRunTest : public RunTest {
protected:
    QString file() const { return path(QStringLiteral("f.bin")); }

    // Leaves the first n bytes of body as a partial copy tied to kTag at url.
    void partialCopy(const QByteArray &body, int n, const QByteArray &url = kUrl)
    {
        writeFile(QStringLiteral("f.bin"), body.left(n));
        RecordAnswer(file(), url, kTag);
        NoteCopyEnd(file());
    }

    // The transfer of the rest of body from offset on, in secs at rate.
    static EngineAttempt rest(const QByteArray &body, int offset, double secs, int32_t rate)
    {
        EngineAttempt a = serve(body.mid(offset), secs, rate);
        a.resumes = true;
        a.validator = kTag;
        return a;
    }

    // The offset a copy at the file's place would be continued from now.
    int64_t resumable(int64_t listedSize = 1 << 20) const
    {
        return FindResumePoint(file(), {kUrl}, listedSize).offset;
    }
};

TEST_F(ResumeRunTest, PartialCopyIsContinuedAndItsFiguresStartAtTheOffset)
{
    const QByteArray body = content(10000);
    addUpdate(QStringLiteral("R"), QString(), {fileFor("f.bin", body)});
    partialCopy(body, 4000);
    engine->attempts = {rest(body, 4000, 6, 1000)};

    run();

    ASSERT_EQ(engine->resumeAsks.size(), 1u);
    EXPECT_EQ(engine->resumeAsks[0].offset, 4000);
    EXPECT_EQ(engine->resumeAsks[0].validator, kTag);
    EXPECT_EQ(readFile(file()), body);
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    // The file's count and bar start at the bytes kept and end at the whole file.
    const QStringList counts = view->labelHistory(L::BytesReceivedFile);
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.first(), QStringLiteral("4,000"));
    EXPECT_EQ(counts.last(), QStringLiteral("10,000"));
    EXPECT_EQ(view->label(L::BytesReceivedTot), QStringLiteral("10,000"));
    EXPECT_EQ(view->barHistory(ProgressBar::File).back(), view->fileFrameWidth - 60);
    // The speed counts the 6000 bytes received in 6 seconds, not the file's 10000.
    EXPECT_EQ(view->label(L::Speed), QStringLiteral("0.98 kb/sec"));
    EXPECT_EQ(result().bytesReceived, 6000);
    EXPECT_EQ(resumable(), 0);  // verified: the record is gone
}

TEST_F(ResumeRunTest, RetryAfterAFailedTransferAsksForTheRest)
{
    const QByteArray body = content(10000);
    addUpdate(QStringLiteral("R"), QString(), {fileFor("f.bin", body)});
    EngineAttempt broken = serve(body, 3, 1000);
    broken.fails = true;
    broken.errorCode = 12056;
    broken.validator = kTag;
    engine->attempts = {broken, rest(body, 3000, 7, 1000)};
    ui->boxAnswers = {MsgAnswer::Yes};

    run();

    ASSERT_EQ(engine->resumeAsks.size(), 2u);
    EXPECT_EQ(engine->resumeAsks[0].offset, 0);  // nothing on disk yet
    EXPECT_EQ(engine->resumeAsks[1].offset, 3000);
    EXPECT_EQ(engine->resumeAsks[1].validator, kTag);
    EXPECT_EQ(readFile(file()), body);
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    // Both attempts' bytes came in this run and stay in the file.
    EXPECT_EQ(result().bytesReceived, 10000);
}

TEST_F(ResumeRunTest, LowSpeedSwitchContinuesTheCopyAtTheNextSite)
{
    setSites({QStringLiteral("http://one.example/agg"), QStringLiteral("http://two.example/agg")});
    const QByteArray body = content(100000);
    addUpdate(QStringLiteral("R"), QString(), {fileFor("f.bin", body)}, 1000);
    EngineAttempt slow = serve(body, 250, 400);
    slow.validator = kTag;
    engine->attempts = {slow, rest(body, 24400, 2, 50000)};

    run();

    EXPECT_EQ(engine->openedUrls(), (QStringList{QString::fromLatin1(kUrl), QStringLiteral("http://two.example/agg/f.bin")}));
    ASSERT_EQ(engine->resumeAsks.size(), 2u);
    EXPECT_EQ(engine->resumeAsks[1].offset, 24400);  // 61 seconds at 400 bytes
    EXPECT_EQ(readFile(file()), body);
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    EXPECT_EQ(result().bytesReceived, 100000);
}

// A copy is continued only with its record, its record only for its own URL
// and size, and never with the setting off.
TEST_F(ResumeRunTest, CopiesThatAreFetchedWhole)
{
    const QByteArray body = content(10000);
    struct Case {
        const char *what;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        {"no record", [&] { writeFile(QStringLiteral("f.bin"), body.left(4000)); }},
        {"another file's record", [&] { partialCopy(body, 4000, "http://one.example/agg/g.bin"); }},
        {"grown since noted", [&] {
             partialCopy(body, 4000);
             writeFile(QStringLiteral("f.bin"), body.left(4500));
         }},
        {"as long as listed", [&] { partialCopy(body, 10000); }},
        {"setting off", [&] {
             partialCopy(body, 4000);
             WriteSetting(SettingKey::Resume, QStringLiteral(" No "));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteSetting(SettingKey::Resume, QString());
        QFile::remove(file());
        c.prepare();
        state().verifiedFiles.clear();  // each case is a session of its own
        addUpdate(QStringLiteral("R"), QString(), {fileFor("f.bin", body)});
        EngineAttempt whole = serve(body, 1);
        whole.validator = kTag;
        engine->attempts = {whole};
        engine->resumeAsks.clear();
        view = std::make_unique<ScriptedProgressView>(*clock, engine);

        run();

        ASSERT_EQ(engine->resumeAsks.size(), 1u);
        EXPECT_EQ(engine->resumeAsks[0].offset, 0);
        EXPECT_EQ(readFile(file()), body);
        EXPECT_EQ(result(state().results.size()).bytesReceived, 10000);
    }
    // With the setting off, an opening leaves no record either (stopped at once here).
    WriteSetting(SettingKey::Resume, QStringLiteral("0"));
    addUpdate(QStringLiteral("R"), QString(), {fileFor("f.bin", body)});
    EngineAttempt held = serve(body, -1, 1000);
    held.validator = kTag;
    engine->attempts = {held};
    view = std::make_unique<ScriptedProgressView>(*clock, engine);
    view->onWake = [&](int wakeup) {
        if (wakeup == 5)
            state().cancelRequested = true;
    };
    run();
    EXPECT_GT(readFile(file()).size(), 0);
    EXPECT_EQ(resumable(), 0);
}

TEST_F(ResumeRunTest, FileThatFailsVerificationLosesItsRecord)
{
    const QByteArray body = content(10000);
    addUpdate(QStringLiteral("R"), QString(), {fileFor("f.bin", body)});
    partialCopy(body, 4000);
    QByteArray wrong = body;
    wrong[9000] = static_cast<char>(wrong[9000] + 1);
    engine->attempts = {rest(wrong, 4000, 1, 6000)};

    run();

    EXPECT_EQ(state().files.at(1).state, FileState::ChecksumError);
    EXPECT_EQ(resumable(20000), 0);  // fetched whole next time
}

}  // namespace
}  // namespace veltoweb::test
