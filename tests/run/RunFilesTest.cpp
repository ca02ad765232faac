// Download runs that end without a stop: the files fetched, the URL and local
// path, verification, result records and copies, completion mode, the
// progress figures.
#include "RunFixture.h"

#include "text/CodePage.h"
#include "text/EngineText.h"
#include "text/Formats.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <sys/stat.h>

namespace veltoweb::test {
namespace {

using L = ProgressLabel;

// Three files taking 2, 3 and 0 seconds give 5 seconds and 1000 + 2000 + 500 = 3500 bytes. The
// run's record and file copies go after the earlier session records set up below.
TEST_F(RunTest, CleanRunFetchesEveryFileAndRecordsTheRun)
{
    const QByteArray a = content(1000, 1), b = content(2000, 2), c = content(500, 3);
    addUpdate(QStringLiteral("AGG1"), QStringLiteral("sub"),
              {fileFor("a.zip", a), fileFor("b.exe", b, false), fileFor("c.txt", c)});
    engine->attempts = {serve(a, 2), serve(b, 3), serve(c, 0)};
    // Records of an earlier run of the session stay in front of this run's.
    state().results.append(UpdateEntry{});
    state().resultFiles.append(FileEntry{});
    state().resultFiles.append(FileEntry{});
    state().resultText = QStringLiteral("R");

    run();

    EXPECT_EQ(engine->trace(), QStringLiteral("open:0 read:0 bytes* close:0 open:0 read:0 bytes* close:0 "
                                              "open:0 read:0 bytes* close:0"));
    EXPECT_EQ(state().updates.at(1).state, UpdateState::Complete);
    ASSERT_EQ(state().results.size(), 2);
    const UpdateEntry &r = result(2);
    EXPECT_EQ(r.name, QStringLiteral("AGG1"));
    EXPECT_EQ(r.state, UpdateState::Complete);
    // The start time comes from the fixture clock and is stored on both the record and the update.
    EXPECT_DOUBLE_EQ(r.startTime, 46000.5);
    EXPECT_DOUBLE_EQ(state().updates.at(1).startTime, 46000.5);
    // 2 + 3 + 0 seconds of transfer.
    EXPECT_DOUBLE_EQ(r.elapsed, Seconds(5));
    EXPECT_EQ(r.bytesReceived, 3500);
    // firstFile points past the two earlier copies: this run's copies are numbers 3 to 5.
    EXPECT_EQ(r.firstFile, 3);
    EXPECT_EQ(r.fileCount, 3);
    EXPECT_TRUE(r.dir.isEmpty());
    ASSERT_EQ(state().resultFiles.size(), 5);
    for (int i = 1; i <= 3; ++i) {
        const FileEntry &f = state().files.at(i);
        EXPECT_EQ(f.state, FileState::Received) << f.name.toStdString();
        EXPECT_EQ(f.diskSize, f.size);
        // Copy i + 2 mirrors file i, with its verified state and disk size.
        EXPECT_EQ(state().resultFiles.at(i + 2).name, f.name);
        EXPECT_EQ(state().resultFiles.at(i + 2).state, FileState::Received);
        EXPECT_EQ(state().resultFiles.at(i + 2).diskSize, f.size);
    }
    EXPECT_EQ(readFile(path("b.exe")), b);
    EXPECT_EQ(state().runCount, 1);
    // The earlier text "R" is kept because nothing interrupted the run.
    EXPECT_EQ(state().resultText, QStringLiteral("R"));
    EXPECT_FALSE(state().cancelRequested);
    EXPECT_FALSE(state().abortOnError);
    EXPECT_TRUE(ui->boxes.empty());
    // The last attempt wrote the update's last file where it belongs.
    const auto lastOpen = std::find_if(engine->calls.rbegin(), engine->calls.rend(),
                                       [](const EngineCall &c) { return c.name == QLatin1String("open"); });
    ASSERT_NE(lastOpen, engine->calls.rend());
    // The update's dir "sub" does not appear in the local path, which is the download folder
    // joined with the name.
    EXPECT_EQ(lastOpen->localPath, EnginePath(JoinPath(dir.path(), QStringLiteral("c.txt"))));

    EXPECT_EQ(view->caption, QStringLiteral("Scaricamento di AGG1"));
    // The total size label is set once per run, with a comma for thousands, so 3500 shows as
    // 3,500.
    EXPECT_EQ(view->labelHistory(L::SizeTot), QStringList{QStringLiteral("(di 3,500)")});
    // The file size label is set once per file, in order.
    EXPECT_EQ(view->labelHistory(L::SizeFile),
              (QStringList{QStringLiteral("(di 1,000)"), QStringLiteral("(di 2,000)"), QStringLiteral("(di 500)")}));
    // The labels keep the last file's values; the description label is the name, two spaces and
    // the description.
    EXPECT_EQ(view->label(L::FileDescr), QStringLiteral("c.txt  Descrizione c.txt"));
    EXPECT_EQ(view->label(L::BytesReceivedTot), QStringLiteral("3,500"));
    EXPECT_EQ(view->label(L::BytesReceivedFile), QStringLiteral("500"));
    EXPECT_EQ(view->label(L::TimeElapsedTot), QStringLiteral("5 sec"));
    // Both bars end full. Each full width is the frame width less 60, and the frames differ: 4740
    // for the total bar, 4425 for the file bar.
    EXPECT_EQ(view->bars[ProgressBar::Tot], 4740 - 60);
    EXPECT_EQ(view->bars[ProgressBar::File], 4425 - 60);
    // The hourglass is shown around each open only.
    EXPECT_EQ(view->pointerLog, (std::vector<bool>{true, false, true, false, true, false}));
}

struct UrlCase {
    const char *name;
    const char *dir;
    const char *site;
    const char *expected;
};

void PrintTo(const UrlCase &c, std::ostream *os) { *os << c.name; }

class RunUrlTest : public RunTest, public ::testing::WithParamInterface<UrlCase> {};

// The URL joins the site, the update's dir if any, and the name with slashes. The è is sent as its
// UTF-8 bytes C3 A8, escaped, while the slash inside up/2024 stays as it is.
TEST_P(RunUrlTest, UrlIsSiteDirAndNameAndTheLocalFileLiesInTheDownloadFolder)
{
    const UrlCase &c = GetParam();
    setSites({QString::fromUtf8(c.site)});
    const QByteArray body = content(10);
    addUpdate(QStringLiteral("U"), QString::fromUtf8(c.dir), {fileFor(QStringLiteral("caff\u00e8.zip"), body)});
    engine->attempts = {serve(body)};

    run();

    ASSERT_EQ(engine->openedUrls().size(), 1);
    // With one open, the first engine call is that open.
    const EngineCall &open = engine->calls.front();
    // The URL reaches the engine with the UTF-8 bytes of its path escaped;
    // the local path as the file system spells it, so the run measures that very file.
    EXPECT_EQ(open.url, QByteArray(c.expected));
    // QFile::encodeName gives the name in the file system's 8-bit encoding, so the bytes the
    // engine writes are the file that verification later measures.
    EXPECT_EQ(open.localPath, QFile::encodeName(JoinPath(dir.path(), QStringLiteral("caff\u00e8.zip"))));
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
}

// NoDir checks that an empty dir adds no extra slash.
INSTANTIATE_TEST_SUITE_P(Dirs, RunUrlTest,
                         ::testing::Values(UrlCase{"NoDir", "", "http://h.example/agg", "http://h.example/agg/caff%C3%A8.zip"},
                                           UrlCase{"WithDir", "up/2024", "http://h.example/agg",
                                                   "http://h.example/agg/up/2024/caff%C3%A8.zip"}),
                         [](const auto &info) { return std::string(info.param.name); });

// File a is known Received and is whole on disk, so only b and c are opened; the total is 300 +
// 600 = 900.
TEST_F(RunTest, CompletionModeFetchesOnlyPendingFiles)
{
    const QByteArray a = content(100, 1), b = content(300, 2), c = content(600, 3);
    addUpdate(QStringLiteral("AGG"), QString(), {fileFor("a", a), fileFor("b", b), fileFor("c", c)});
    state().files.at(1).state = FileState::Received;  // known from the journal
    writeFile(QStringLiteral("a"), a);                 // and still whole on disk
    state().completionMode = true;
    engine->attempts = {serve(b, 1), serve(c, 1)};

    run();

    EXPECT_EQ(engine->openedUrls(),
              (QStringList{QStringLiteral("http://one.example/agg/b"), QStringLiteral("http://one.example/agg/c")}));
    EXPECT_EQ(view->caption, QStringLiteral("Scaricamento di AGG  (Completamento)"));
    EXPECT_EQ(view->label(L::SizeTot), QStringLiteral("(di 900)"));
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    // Files fetched in completion mode get their own state, and the update and record end
    // Completed rather than Complete.
    EXPECT_EQ(state().files.at(2).state, FileState::ReceivedCompletion);
    EXPECT_EQ(state().files.at(3).state, FileState::ReceivedCompletion);
    EXPECT_EQ(state().updates.at(1).state, UpdateState::Completed);
    EXPECT_EQ(result().state, UpdateState::Completed);
    // The record counts only the files this run fetched, 2, and its copies start with b.
    EXPECT_EQ(result().fileCount, 2);
    ASSERT_EQ(state().resultFiles.size(), 2);
    EXPECT_EQ(state().resultFiles.at(1).name, QStringLiteral("b"));
    EXPECT_EQ(result().bytesReceived, 900);
}

// A file an earlier update of the session verified is not fetched again by a
// later update listing it: its copy is checked and recorded. A copy that
// changed in between is fetched again.
TEST_F(RunTest, FileOfAnEarlierUpdateIsCheckedNotFetched)
{
    // Two passes over a fresh session. U1 fetches x.dll, then U2 lists y.bin and x.dll. An
    // untouched copy is checked without a fetch; in the changed pass x.dll is opened again and the
    // total becomes 300 + 400 = 700.
    const QByteArray x = content(400, 1), y = content(300, 2);
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        // SessionState{} drops the folder, the low-speed settings and the sites, so each is set
        // again.
        state() = SessionState{};
        state().downloadPath = dir.path();
        state().lowSpeedDelay = 60;
        state().lowSpeedMin = 500;
        state().lowSpeedFraction = 0.65f;
        setSites({QStringLiteral("http://one.example/agg")});
        // Clearing only the call log keeps the scripted engine while making openedUrls cover this
        // pass alone.
        engine->calls.clear();
        addUpdate(QStringLiteral("U1"), QString(), {fileFor("x.dll", x)});
        engine->attempts = {serve(x, 1)};
        run();
        ASSERT_EQ(state().files.at(1).state, FileState::Received);
        if (changed)
            writeFile(QStringLiteral("x.dll"), content(400, 9));
        // U2's files come after U1's, so U2's x.dll is file 3.
        addUpdate(QStringLiteral("U2"), QString(), {fileFor("y.bin", y), fileFor("x.dll", x)});
        engine->attempts = {serve(y, 1), serve(x, 1)};
        // A fresh view, so its labels show U2 alone.
        view = std::make_unique<ScriptedProgressView>(*clock, engine);
        run();

        QStringList expected = {QStringLiteral("http://one.example/agg/x.dll"), QStringLiteral("http://one.example/agg/y.bin")};
        if (changed)
            expected << QStringLiteral("http://one.example/agg/x.dll");
        EXPECT_EQ(engine->openedUrls(), expected);
        // In the changed pass the second fetch puts the listed bytes back.
        EXPECT_EQ(readFile(path("x.dll")), x);
        EXPECT_EQ(state().files.at(3).state, FileState::Received);
        EXPECT_EQ(result(2).state, UpdateState::Complete);
        // The record counts x.dll even when it was only checked, so fileCount is 2 either way.
        EXPECT_EQ(result(2).fileCount, 2);
        EXPECT_EQ(result(2).bytesReceived, changed ? 700 : 300);
        EXPECT_EQ(view->label(L::SizeTot), changed ? QStringLiteral("(di 700)") : QStringLiteral("(di 300)"));
    }
}

TEST_F(RunTest, UpdateWithNoFilesEndsCompleteWithoutTouchingTheEngine)
{
    // Two passes, normal then completion, each adding an update with no files; records and
    // runCount build up across them.
    for (bool completion : {false, true}) {
        SCOPED_TRACE(completion ? "completion" : "normal");
        state().completionMode = completion;
        addUpdate(QStringLiteral("EMPTY"), QString(), {});
        view = std::make_unique<ScriptedProgressView>(*clock, engine);

        run();

        EXPECT_TRUE(engine->calls.empty());
        EXPECT_EQ(view->label(L::SizeTot), QStringLiteral("(di 0)"));
        // The total bar is never drawn when there are no bytes in all; the file bar is drawn once,
        // at width 0.
        EXPECT_TRUE(view->barHistory(ProgressBar::Tot).empty());
        EXPECT_EQ(view->barHistory(ProgressBar::File), std::vector<int>{0});
        // Completion mode ends Completed and normal mode Complete, even with no files.
        const int expected = completion ? UpdateState::Completed : UpdateState::Complete;
        EXPECT_EQ(state().updates.at(current).state, expected);
        // The last record is this pass's.
        const UpdateEntry &r = result(state().results.size());
        EXPECT_EQ(r.state, expected);
        EXPECT_EQ(r.fileCount, 0);
        EXPECT_EQ(r.bytesReceived, 0);
        EXPECT_DOUBLE_EQ(r.elapsed, 0);
        EXPECT_TRUE(ui->boxes.empty());
    }
    EXPECT_EQ(state().results.size(), 2);
    EXPECT_EQ(state().runCount, 2);
}

// What each file is served: a gets exactly its listed bytes, b gets 399 of 400, c gets the same
// size with one byte changed, d gets other bytes of the listed size with no checksum, and e gets
// exactly its listed bytes.
TEST_F(RunTest, FilesFailingVerificationAreMarkedAndTheRunGoesOnToPartial)
{
    const QByteArray good = content(400, 1), shortBody = content(399, 2), wrongSum = content(500, 3);
    QByteArray otherSum = wrongSum;
    // Raising byte 10 by one keeps the size but moves the 8-bit sum by one.
    otherSum[10] = static_cast<char>(otherSum[10] + 1);  // same size, checksum off by one
    const QByteArray anything = content(50, 4);
    // d.bin is listed from content(50, 9) but served content(50, 4): the size matches and, with no
    // checksum, nothing else is tested, so it ends Received.
    FileEntry noSum = fileFor("d.bin", content(50, 9), false);  // size right, no checksum to test
    addUpdate(QStringLiteral("V"), QString(),
              {fileFor("a.bin", content(400, 5)), fileFor("b.bin", shortBody + "x"), fileFor("c.bin", wrongSum), noSum,
               fileFor("e.bin", good)});
    // The preset 123 is replaced by the size measured after the transfer, 400.
    state().files.at(1).diskSize = 123;
    engine->attempts = {serve(content(400, 5)), serve(shortBody), serve(otherSum), serve(anything), serve(good)};

    run();

    const auto &f = state().files;
    EXPECT_EQ(f.at(1).state, FileState::Received);
    EXPECT_EQ(f.at(1).diskSize, 400);
    // b is one byte short, so it gets SizeError with the measured 399 recorded.
    EXPECT_EQ(f.at(2).state, FileState::SizeError);
    EXPECT_EQ(f.at(2).diskSize, 399);
    EXPECT_EQ(f.at(3).state, FileState::ChecksumError);
    EXPECT_EQ(f.at(3).diskSize, 500);
    EXPECT_EQ(f.at(4).state, FileState::Received);
    EXPECT_EQ(f.at(5).state, FileState::Received);
    EXPECT_EQ(state().updates.at(1).state, UpdateState::Partial);
    EXPECT_EQ(result().state, UpdateState::Partial);
    // Failed files still count in fileCount, 5 here, and they turn the update Partial.
    EXPECT_EQ(result().fileCount, 5);
    EXPECT_EQ(state().resultFiles.at(2).state, FileState::SizeError);
    EXPECT_EQ(state().resultFiles.at(3).state, FileState::ChecksumError);
    // Verification failures are not run errors: they produce no interruption text and no box.
    EXPECT_TRUE(state().resultText.isEmpty());
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(state().runCount, 1);
}

TEST_F(RunTest, FileMissingAtVerificationCountsAsWrongSize)
{
    const QByteArray body = content(0);
    FileEntry f = fileFor("gone.bin", body, false);  // size 0, no checksum: nothing else would catch it
    f.diskSize = 0;
    addUpdate(QStringLiteral("M"), QString(), {f});
    EngineAttempt a = serve(body);
    // A close that is busy once gives a pump between the two close calls, which is where the file
    // is removed.
    a.closeBusy = 1;
    engine->attempts = {a};
    // Between the two close calls the file disappears.
    view->onMessages = [&](int) {
        if (engine->trace().endsWith(QLatin1String("close:-1")))
            QFile::remove(path("gone.bin"));
    };

    run();

    EXPECT_EQ(engine->trace(), QStringLiteral("open:0 read:0 bytes* close:-1 close:0"));
    // The listed size is 0 and diskSize stays 0, yet the state is SizeError: a missing file counts
    // as the wrong size whatever the sizes say.
    EXPECT_EQ(state().files.at(1).state, FileState::SizeError);
    EXPECT_EQ(state().files.at(1).diskSize, 0);
    EXPECT_EQ(state().updates.at(1).state, UpdateState::Partial);
}

// The file swapped, after its transfer, for a link to a good copy elsewhere or
// for a FIFO: neither is measured nor read (no hang); the file counts as the
// wrong size.
TEST_F(RunTest, FileSwappedBeforeVerificationIsNotFollowed)
{
    const QByteArray body = content(3000);
    QTemporaryDir outside;
    // A whole copy of the body outside the download folder, the target for the link case.
    const QString copy = outside.path() + QStringLiteral("/copy.bin");
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
    // QFile::link makes a symbolic link on Unix and mkfifo a named pipe; each lambda returns
    // whether the swap succeeded.
    const struct { const char *what; std::function<bool(const QString &)> swap; } cases[] = {
        {"a link to a good copy", [&](const QString &file) { return QFile::link(copy, file); }},
        {"a FIFO", [](const QString &file) { return ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The records are cleared between cases so that files.at(1) is this case's file; the rest
        // of the session stays.
        state().files.clear();
        state().updates.clear();
        state().results.clear();
        state().resultFiles.clear();
        addUpdate(QStringLiteral("W"), QString(), {fileFor("w.bin", body)});
        EngineAttempt a = serve(body);
        a.closeBusy = 1;
        engine->attempts = {a};
        engine->calls.clear();
        // Between the busy close and the final one the regular file is replaced; the swap must
        // succeed or the case proves nothing.
        view->onMessages = [&](int) {
            if (engine->trace().endsWith(QLatin1String("close:-1"))) {
                QFile::remove(path("w.bin"));
                EXPECT_TRUE(c.swap(path("w.bin")));
            }
        };

        run();

        EXPECT_EQ(engine->trace(), QStringLiteral("open:0 read:0 bytes* close:-1 close:0"));
        // The link's target holds the right 3000 bytes, so only not following it explains diskSize
        // 0 and SizeError.
        EXPECT_EQ(state().files.at(1).state, FileState::SizeError);
        EXPECT_EQ(state().files.at(1).diskSize, 0);
        // Removing the link or pipe lets the next case's transfer create a regular file.
        QFile::remove(path("w.bin"));
    }
}

TEST_F(RunTest, FiguresRefreshOncePerClockSecondAndAtTheEnd)
{
    // 1536 bytes per second for 4 seconds, then a second file that arrives at once.
    const QByteArray a = content(6144, 1), b = content(3072, 2);
    // The first file takes 6144 / 1536 = 4 seconds; the second file arrives within the same clock
    // second.
    addUpdate(QStringLiteral("F"), QString(), {fileFor("a", a), fileFor("b", b)});
    engine->attempts = {serve(a, 4, 1536), serve(b, 0)};

    run();

    // Polls at seconds 0, 1, 2, 3 and 4 (the end) of the first file, once for the second.
    int polls = 0;
    for (const EngineCall &c : engine->calls)
        polls += c.name == QLatin1String("bytes");
    // Each poll is one bytes call.
    EXPECT_EQ(polls, 6);

    const QStringList speed = view->labelHistory(L::Speed);
    // The clear at the start plus one value per poll, six polls in all.
    ASSERT_EQ(speed.size(), 7) << speed.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(speed.at(0), QString());                     // cleared at the start
    EXPECT_EQ(speed.at(1), QStringLiteral("0.00 kb/sec"));  // no second has passed yet
    // kb here is 1024 bytes: 1536 bytes in one second shows 1.50, and the closing 9216 bytes in
    // four seconds, 2304 a second, shows 2.25.
    EXPECT_EQ(speed.at(2), QStringLiteral("1.50 kb/sec"));
    EXPECT_EQ(speed.at(6), QStringLiteral("2.25 kb/sec"));  // 9216 bytes in 4 seconds: the run's average

    // An unknown estimate shows no time; later ones show the duration left.
    const QStringList left = view->labelHistory(L::TimeRemainingFile);
    ASSERT_GE(left.size(), 3);
    EXPECT_EQ(left.at(0), QString());
    // After one second, 6144 - 1536 = 4608 bytes of the file are left at 1536 a second, which
    // shows as 3 sec.
    EXPECT_EQ(left.at(1), QStringLiteral("3 sec"));
    EXPECT_EQ(left.at(4), QStringLiteral("< 1 sec"));
    // The total estimate starts as "0", not empty like the file's.
    EXPECT_EQ(view->labelHistory(L::TimeRemainingTot).at(0), QStringLiteral("0"));
    EXPECT_EQ(view->labelHistory(L::TimeRemainingTot).at(2), QStringLiteral("5 sec"));  // 7680 left at 1536/s

    // Bars: bytes * (frame width - 60) / total.
    EXPECT_EQ(view->barHistory(ProgressBar::File),
              (std::vector<int>{0, 0, 0, 1091, 2182, 3273, 4365, 0, 4365}));
    // Widths are truncated, not rounded: 4608 of 6144 bytes gives 4608 * 4365 / 6144 = 3273.75,
    // drawn as 3273. On the total bar 1536 of 9216 bytes gives 780, and the second file jumps it
    // from 3120 to the full 4680.
    EXPECT_EQ(view->barHistory(ProgressBar::Tot), (std::vector<int>{0, 780, 1560, 2340, 3120, 4680}));

    EXPECT_EQ(view->labelHistory(L::TimeElapsedFile).at(2), QStringLiteral("2 sec"));
    EXPECT_EQ(view->labelHistory(L::BytesReceivedTot).last(), QStringLiteral("9,216"));
    // The second file arrives at once, so the run lasts the first file's 4 seconds.
    EXPECT_DOUBLE_EQ(result().elapsed, Seconds(4));
}

// With no bytes in all, every drawn width is 0 instead of being divided by a zero total.
TEST_F(RunTest, ZeroSizeFilesLeaveTheBarsEmpty)
{
    addUpdate(QStringLiteral("Z"), QString(), {fileFor("z", QByteArray())});
    engine->attempts = {serve(QByteArray(), 2)};

    run();

    for (int w : view->barHistory(ProgressBar::File))
        EXPECT_EQ(w, 0);
    for (int w : view->barHistory(ProgressBar::Tot))
        EXPECT_EQ(w, 0);
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    EXPECT_EQ(state().updates.at(1).state, UpdateState::Complete);
}

}  // namespace
}  // namespace veltoweb::test
