// Whole sessions of the veltoweb program against servers that misbehave. Every
// session must end, with the retry prompt or a failed verification as the run
// has it, honour a stop at once, and write nothing outside the download folder.
#include "SessionProcess.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace veltoweb::test;

namespace {

constexpr int kSize = 6000;
const QString kItem = QStringLiteral("F1.BIN %1 -1 P TAGTAG the file").arg(kSize);
const QString kRetryPrompt = QStringLiteral("Ritentare ?");

QString hex8(int v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper(); }

QString errorResult(int code)
{
    return QStringLiteral("INTERRUZIONE:@Scaricamento interrotto a causa di un errore (%1, 0x").arg(code) + hex8(code) + ")@";
}

const QString kStopResult = QStringLiteral("INTERRUZIONE:@Scaricamento interrotto su richiesta dell'utente@");

class HostileServerTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        folders = std::make_unique<SessionFolders>(dir.path());
        before = folders->outsideDownload();
    }

    // Checks what every session must leave: an end with exit 0, a result
    // line, nothing written outside the download folder, and in it only the
    // file and the session's own files.
    void expectCleanEnd(SessionProcess &p, const char *what)
    {
        SCOPED_TRACE(what);
        EXPECT_FALSE(p.crashed()) << p.err().right(2000).toStdString();
        EXPECT_EQ(p.exitCode(), 0) << p.err().right(2000).toStdString();
        EXPECT_TRUE(p.out().endsWith('\n'));
        EXPECT_EQ(folders->outsideDownload(), before);
        for (const QString &name : folders->downloadNames())
            EXPECT_TRUE(QStringList({"F1.BIN", "rep.log", "part.log", "velto.ok", "ELENCO.VRT", "LISTA"}).contains(name))
                << name.toStdString();
    }

    void emptyDownloadFolder()
    {
        QDir(folders->download).removeRecursively();
        QDir().mkpath(folders->download);
    }

    // A session that meets the retry prompt twice: "Si" fetches once more, end
    // of input ("No") ends it; checked to end cleanly.
    std::unique_ptr<SessionProcess> retryOnceThenGiveUp(const char *what)
    {
        auto p = start();
        p->answer("Si\n");
        p->closeInput();
        EXPECT_TRUE(p->wait()) << what;
        expectCleanEnd(*p, what);
        EXPECT_EQ(p->err().count(kRetryPrompt), 2) << p->err().right(3000).toStdString();
        return p;
    }

    // Starts a session fetching /upd/F1.BIN.
    std::unique_ptr<SessionProcess> start(const QString &param = {}, int goodSpeed = 0)
    {
        return std::make_unique<SessionProcess>(*folders, configHome.path(), UpdateList({kItem}, goodSpeed),
                                                SiteList(server, param));
    }

    // Waits until the partial file holds at least bytes.
    bool fileReaches(qint64 bytes, int ms = 30000)
    {
        const QString f = folders->download + "/F1.BIN";
        return SessionProcess::waitFor([&] { return QFileInfo(f).size() >= bytes; }, ms);
    }

    // Stops the running session with Ctrl-C and "Si"; returns how long it took to end.
    qint64 stop(SessionProcess &p)
    {
        p.interrupt();
        p.answer("Si\n");  // "Interruzione dello scaricamento ?"
        p.closeInput();    // the "Scaricamento interrotto !" box takes its OK
        EXPECT_TRUE(p.wait(30000));
        std::fprintf(stderr, "[ stop    ] session ended %lld ms after Ctrl-C\n", static_cast<long long>(p.stopLatencyMs()));
        return p.stopLatencyMs();
    }

    TestServer server;
    std::unique_ptr<SessionFolders> folders;
    QStringList before;
};

struct RetryCase {
    const char *what;
    Reply reply;
    int code;  // the engine's error code shown in the prompt and the result
};

}  // namespace

// Servers that make the transfer fail: each ends at the retry prompt; "Si"
// fetches the file again, then end of input ("No") ends the run with the error.
TEST_F(HostileServerTest, FailedTransfersEndWithTheRetryPrompt)
{
    Reply reset = Reply::generated(kSize);
    reset.resetAfter = 2000;
    Reply longer = Reply::generated(kSize);
    longer.contentLength = kSize + 500;
    Reply bigHeader = Reply::generated(kSize);
    bigHeader.headers.push_back({"X-Filler", std::string(10 << 20, 'a')});
    const RetryCase cases[] = {
        {"reset in the body", reset, 12056},
        {"Content-Length longer than the body", longer, 12018},
        {"redirect loop", Reply::redirect("/upd/F1.BIN"), 12047},
        {"redirect to file://", Reply::redirect("file:///etc/passwd"), 12001},
        {"redirect to ftp://", Reply::redirect("ftp://127.0.0.1:1/F1.BIN"), 12001},
        {"404 with a body", Reply::error(404, std::string(3000, 'x')), 404},
        {"500 with a body", Reply::error(500, std::string(3000, 'y')), 500},
        {"a header line of 10 MB", bigHeader, 0},
    };
    for (const RetryCase &c : cases) {
        SCOPED_TRACE(c.what);
        emptyDownloadFolder();
        server.serve("/upd/F1.BIN", c.reply);
        const int requestsBefore = server.requestCount();
        auto p = retryOnceThenGiveUp(c.what);
        if (c.code != 0) {
            EXPECT_TRUE(p->out().startsWith(errorResult(c.code))) << p->out().toStdString();
        } else {
            EXPECT_TRUE(p->out().startsWith(QStringLiteral("INTERRUZIONE:@Scaricamento interrotto a causa di un errore (")))
                << p->out().toStdString();
        }
        EXPECT_GE(server.requestCount() - requestsBefore, 2);
        // A refused answer creates no file; the file:// target was never read.
        const QByteArray got = readFile(folders->download + "/F1.BIN");
        EXPECT_FALSE(got.contains("root:")) << c.what;
        if (c.code >= 400 && c.code < 1000) {
            EXPECT_FALSE(QFile::exists(folders->download + "/F1.BIN"));
        }
        // Nothing was complete: no marker, no installer lists.
        EXPECT_FALSE(QFile::exists(folders->download + "/velto.ok"));
        EXPECT_FALSE(QFile::exists(folders->download + "/LISTA"));
    }
}

// A Content-Length shorter than the body: the transfer succeeds with fewer
// bytes and the file fails verification by its size; the report says so.
TEST_F(HostileServerTest, ShortContentLengthFailsVerification)
{
    Reply shorter = Reply::generated(kSize);
    shorter.contentLength = kSize - 1000;
    server.serve("/upd/F1.BIN", shorter);
    auto p = start();
    p->closeInput();
    ASSERT_TRUE(p->wait());
    expectCleanEnd(*p, "short Content-Length");
    EXPECT_EQ(p->err().count(kRetryPrompt), 0);
    EXPECT_TRUE(p->out().contains(QStringLiteral("PARZIALE@AGG01@")) && p->out().contains("@DIM@")) << p->out().toStdString();
    EXPECT_EQ(QFileInfo(folders->download + "/F1.BIN").size(), kSize - 1000);
    EXPECT_TRUE(readFile(folders->download + "/rep.log").contains("Errore (dim)"));
    EXPECT_TRUE(readFile(folders->download + "/part.log").isEmpty());  // no file arrived whole
    EXPECT_FALSE(QFile::exists(folders->download + "/LISTA"));
}

// A body that stops coming, and a server that sends bytes one per second: a
// stop (Ctrl-C, "Si") ends the session at once, with the stop's result.
TEST_F(HostileServerTest, StopIsHonouredDuringStallAndDrip)
{
    Reply stall = Reply::generated(kSize);
    stall.stallAfter = 2000;
    Reply drip = Reply::generated(kSize);
    drip.rate = 1;
    const struct { const char *what; Reply reply; qint64 waitFor; } cases[] = {
        {"stall in the body", stall, 2000},
        {"one byte per second", drip, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        emptyDownloadFolder();  // the file of the case before must not count as this one's
        server.serve("/upd/F1.BIN", c.reply);
        auto p = start();
        ASSERT_TRUE(fileReaches(c.waitFor));
        QThread::msleep(300);  // inside the wait for the transfer
        const qint64 ms = stop(*p);
        EXPECT_LT(ms, 10000);  // a safety net; the figure is printed above
        expectCleanEnd(*p, c.what);
        EXPECT_TRUE(p->out().startsWith(kStopResult)) << p->out().toStdString();
        EXPECT_EQ(p->err().count(kRetryPrompt), 0);
        server.releaseStalls();
    }
}

// The low-speed rule against a one-byte-per-second server with a single site:
// the low-speed prompt comes, and its give-up answer stops the session.
TEST_F(HostileServerTest, DripEndsAtTheLowSpeedPrompt)
{
    Reply drip = Reply::generated(kSize);
    drip.rate = 1;
    server.serve("/upd/F1.BIN", drip);
    auto p = start(QStringLiteral("1,1000,50"), 100000);  // after 1 s, below 1000 bytes/s
    p->closeInput();
    ASSERT_TRUE(p->wait(60000));
    expectCleanEnd(*p, "drip with the low-speed rule");
    EXPECT_TRUE(p->out().startsWith(kStopResult)) << p->out().toStdString();
}

// Stalls and trickles with nobody at the keyboard: the engine's idle limit
// ends the open (no headers) and the transfer (body stopped), and its total
// limit for an opening ends one that a server keeps alive with interim answers
// or header lines; each at the retry prompt. The sessions run side by side so
// the test waits for the 60 s once.
TEST_F(HostileServerTest, StallsAndTricklesEndAtTheRetryPromptAfterTheTimeLimits)
{
    Reply noHeaders = Reply::generated(kSize);
    noHeaders.holdHeaders = true;
    Reply stall = Reply::generated(kSize);
    stall.stallAfter = 2000;
    Reply interim;
    interim.interimEveryMs = 1000;
    Reply lines;
    lines.headerLineEveryMs = 1000;
    const struct { const char *what; Reply reply; qint64 fileSize; } cases[] = {
        {"headers never sent", noHeaders, -1},  // no headers: no file
        {"stall in the body", stall, 2000},
        {"an interim answer per second", interim, -1},
        {"a header line per second", lines, -1},
    };
    struct Running {
        std::unique_ptr<QTemporaryDir> root;
        std::unique_ptr<SessionFolders> folders;
        QStringList before;
        std::unique_ptr<SessionProcess> process;
    };
    std::vector<Running> sessions;
    for (const auto &c : cases) {
        const QString name = QStringLiteral("F%1.BIN").arg(sessions.size());
        server.serve(("/upd/" + name).toStdString(), c.reply);
        Running r;
        r.root = std::make_unique<QTemporaryDir>();
        r.folders = std::make_unique<SessionFolders>(r.root->path());
        r.before = r.folders->outsideDownload();
        r.process = std::make_unique<SessionProcess>(*r.folders, configHome.path(),
                                                     UpdateList({name + QStringLiteral(" %1 -1 P TAGTAG the file").arg(kSize)}),
                                                     SiteList(server));
        r.process->closeInput();
        sessions.push_back(std::move(r));
    }
    for (size_t i = 0; i < sessions.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        SessionProcess &p = *sessions[i].process;
        ASSERT_TRUE(p.wait(150000));
        EXPECT_EQ(p.exitCode(), 0) << p.err().right(2000).toStdString();
        EXPECT_TRUE(p.out().startsWith(errorResult(12028))) << p.out().toStdString();
        EXPECT_EQ(p.err().count(kRetryPrompt), 1);
        const QString file = sessions[i].folders->download + QStringLiteral("/F%1.BIN").arg(i);
        EXPECT_EQ(QFileInfo::exists(file) ? QFileInfo(file).size() : -1, cases[i].fileSize);
        EXPECT_EQ(sessions[i].folders->outsideDownload(), sessions[i].before);
    }
    server.releaseStalls();
}

// Bodies longer than the listed size, an endless one included: the engine
// stops writing once the listed size is passed, so the disk cannot fill; the
// transfer ends without an error and the file fails verification by its size.
TEST_F(HostileServerTest, BodiesLongerThanListedStopAtTheListedSize)
{
    Reply endless;
    endless.endless = true;
    const struct { const char *what; Reply reply; qint64 least, most; } cases[] = {
        {"an endless body", endless, kSize + 1, kSize + 256 * 1024},  // at most one receive buffer more
        {"a body 100 bytes longer", Reply::generated(kSize + 100), kSize + 100, kSize + 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.serve("/upd/F1.BIN", c.reply);
        auto p = start();
        p->closeInput();
        ASSERT_TRUE(p->wait(60000));
        expectCleanEnd(*p, c.what);
        EXPECT_EQ(p->err().count(kRetryPrompt), 0);
        EXPECT_TRUE(p->out().contains(QStringLiteral("PARZIALE@AGG01@")) && p->out().contains("@DIM@")) << p->out().toStdString();
        const qint64 size = QFileInfo(folders->download + "/F1.BIN").size();
        EXPECT_GE(size, c.least);
        EXPECT_LE(size, c.most);
        EXPECT_TRUE(readFile(folders->download + "/rep.log").contains("Errore (dim)"));
        EXPECT_FALSE(QFile::exists(folders->download + "/LISTA"));
    }
}

// A server that accepts and then says nothing, or trickles interim answers or
// header lines: a stop (Ctrl-C, "Si") during the opening ends the session at
// once, with the stop's result and no file.
TEST_F(HostileServerTest, StopIsHonouredWhileTheOpeningWaits)
{
    Reply silent = Reply::generated(kSize);
    silent.holdHeaders = true;
    Reply interim;
    interim.interimEveryMs = 300;
    Reply lines;
    lines.headerLineEveryMs = 1000;
    const struct { const char *what; Reply reply; } cases[] = {
        {"nothing after the connection", silent},
        {"interim answers every 300 ms", interim},
        {"one header line per second", lines},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        emptyDownloadFolder();
        server.serve("/upd/F1.BIN", c.reply);
        const int requestsBefore = server.requestCount();
        auto p = start();
        ASSERT_TRUE(SessionProcess::waitFor([&] { return server.requestCount() > requestsBefore; }, 30000));
        QThread::msleep(1500);  // inside the opening
        const qint64 ms = stop(*p);
        EXPECT_LT(ms, 10000);  // a safety net; the figure is printed above
        expectCleanEnd(*p, c.what);
        EXPECT_TRUE(p->out().startsWith(kStopResult)) << p->out().toStdString();
        EXPECT_EQ(p->err().count(kRetryPrompt), 0);
        EXPECT_FALSE(QFile::exists(folders->download + "/F1.BIN"));
        server.releaseStalls();
    }
}

// Something other than a plain file of its own in the downloaded file's place:
// the open fails with the errno at the retry prompt ("Si" meets the same),
// nothing outside the download folder is created, written or emptied, and
// nothing hangs on a FIFO.
TEST_F(HostileServerTest, OccupiedFileNameEndsAtTheRetryPrompt)
{
    server.serve("/upd/F1.BIN", Reply::generated(kSize));
    const QString outside = folders->root + "/outside";
    const QByteArray precious = "precious bytes outside";
    const QString file = folders->download + "/F1.BIN";
    const struct { const char *what; std::function<bool()> make; int code; } cases[] = {
        {"a link to a file outside", [&] { return QFile::link(outside + "/target", file); }, ELOOP},
        {"a link to nothing outside", [&] { return QFile::link(outside + "/new", file); }, ELOOP},
        {"a second name of a file outside",
         [&] { return ::link(QFile::encodeName(outside + "/target").constData(), QFile::encodeName(file).constData()) == 0; },
         EMLINK},
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0; }, ENXIO},
        {"a folder", [&] { return QDir().mkdir(file); }, EISDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        emptyDownloadFolder();
        QDir(outside).removeRecursively();
        QDir().mkpath(outside);
        writeFile(QStringLiteral("outside/target"), precious);
        ASSERT_TRUE(c.make());
        before = folders->outsideDownload();
        auto p = retryOnceThenGiveUp(c.what);
        EXPECT_TRUE(p->out().startsWith(errorResult(c.code))) << p->out().toStdString();
        EXPECT_EQ(readFile(outside + "/target"), precious);
        EXPECT_FALSE(QFileInfo::exists(outside + "/new"));
    }
}
