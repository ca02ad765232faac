// The session driver behind DownloadUpdates: early ends, the update loop,
// the partial-update question, the history text, the engine's lifetime.
#include "run/DownloadRun.h"
#include "Engine.h"
#include "text/Formats.h"
#include "Scripted.h"
#include "ScriptedEngine.h"
#include "ScriptedProgressView.h"
#include "Settings.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <QDir>

#include <functional>
#include <new>
#include <stdexcept>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace veltoweb;
using veltoweb::test::CoreTest;

namespace {

// An engine that opens or not and counts its calls; the runs themselves are
// scripted through the progress window (ScriptedUi::onDownload).
class CountingEngine : public Engine {
public:
    int32_t initResult = 0;
    int32_t lastError = 0;
    int inits = 0, ends = 0;
    int32_t init() override { ++inits; if (initResult != 0) lastError = 12029; return initResult; }
    int32_t openUrl(const QByteArray &, const QByteArray &) override { return -1; }
    int32_t readFile(int) override { return -1; }
    int32_t getBytesRead(int32_t *e) override { *e = 0; return 0; }
    int32_t closeUrl() override { return 0; }
    int32_t getLastError() override { return lastError; }
    int32_t end() override { ++ends; return 0; }
};

class SessionDriverTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        engine = installEngine<CountingEngine>();
        QDir().mkpath(path("down"));
        QDir().mkpath(path("stat"));
        ctrl.setStp(path("stat"));
        ctrl.setDwp(path("down"));
        // A run as the progress window would perform it: record it and mark the update.
        ui->onDownload = [this](ProgressTask &run) {
            SessionState &s = running();
            const int u = updateOf(run);
            ran << s.updates.at(u).name + (s.completionMode ? "(c)" : "");
            s.updates.at(u).startTime = s.sessionStart;
            s.runCount += 1;
            if (stopAt == ran.size())
                s.cancelRequested = true;
        };
    }
    // The session DownloadUpdates is running, and the update a run fetches.
    SessionState &running() { return *control().running; }
    static int updateOf(ProgressTask &run) { return dynamic_cast<DownloadRun &>(run).update(); }

    VeltoWebCtrl ctrl;
    CountingEngine *engine = nullptr;
    QStringList ran;
    int stopAt = 0;
};

const QString kSites = QStringLiteral("x#@&main=http://127.0.0.1:9&");

// A debug build stops at a logic error that reaches the host's boundary (an assertion).
#ifdef QT_NO_DEBUG
constexpr bool kAssertions = false;
#else
constexpr bool kAssertions = true;
#endif

}  // namespace

TEST_F(SessionDriverTest, CancelledConfigurationGivesAnEmptyResult)
{
    ctrl.setStp(QString());
    EXPECT_EQ(ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0#i#F 1 -1 P ABCDEF d#@"), kSites), "$!$");
    EXPECT_EQ(ui->count("options"), 1);
    EXPECT_EQ(engine->inits, 0);
    EXPECT_TRUE(QDir(path("down")).isEmpty());
}

TEST_F(SessionDriverTest, AbandonedDownloadFolderGivesTheInterruptionText)
{
    ctrl.setDwp(path("missing"));
    EXPECT_EQ(ctrl.DownloadUpdates(QString(), kSites),
              "INTERRUZIONE:@Scaricamento interrotto dall'utente per problemi nel pathname di destinazione@$!$");
    EXPECT_EQ(ui->count("pathErr"), 1);
    EXPECT_EQ(engine->inits, 0);
}

TEST_F(SessionDriverTest, ConfigurationFromThePathPromptFixesTheFolder)
{
    ctrl.setDwp(path("missing"));
    ui->onPathErr = [this](Folders &s) {
        s.downloadPath = path("down");  // what the configuration dialog would set
        return Choice::GoAhead;
    };
    EXPECT_EQ(ctrl.DownloadUpdates(QStringLiteral("xxx"), kSites).right(3), "$!$");
    EXPECT_EQ(ui->count("pathErr"), 1);
    EXPECT_EQ(engine->inits, 1);
    EXPECT_EQ(engine->ends, 1);
}

TEST_F(SessionDriverTest, ExistingPlainFilePassesTheFolderTest)
{
    writeFile(QStringLiteral("plain"), "x");
    ctrl.setDwp(path("plain"));
    ctrl.DownloadUpdates(QStringLiteral("xxx"), kSites);
    EXPECT_EQ(ui->count("pathErr"), 0);
}

TEST_F(SessionDriverTest, EngineThatDoesNotOpenShowsOneBoxAndNothingElse)
{
    engine->initResult = -1;
    writeFile(QStringLiteral("down/part.log"), "U1#F\r\n");
    EXPECT_EQ(ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0#i#F 1 -1 P ABCDEF d#@"), kSites), "$!$");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Errore 12029, 0x00002EFD durante l'apertura della connessione Internet");
    EXPECT_EQ(ui->boxes[0].icon, MsgIcon::None);
    EXPECT_EQ(ui->count("download"), 0);
    EXPECT_FALSE(QFile::exists(path("down/rep.log")));
    EXPECT_EQ(readFile(path("down/part.log")), "U1#F\r\n");
}

TEST_F(SessionDriverTest, NoUpdateGivesOnlyTheSessionHeader)
{
    const QString r = ctrl.DownloadUpdates(QStringLiteral("xx"), kSites);
    EXPECT_TRUE(r.startsWith("SESSIONE@"));
    EXPECT_TRUE(r.endsWith("@$!$"));
    EXPECT_EQ(ui->count("download"), 0);
    EXPECT_FALSE(QFile::exists(path("down/rep.log")));
    EXPECT_FALSE(QFile::exists(path("down/velto.ok")));
    EXPECT_EQ(engine->ends, 1);
}

TEST_F(SessionDriverTest, TwoUpdatesGiveTwoHistoryEntries)
{
    control().clientCode = "CC";
    control().productCode = "PR";
    clock->t = ToDateTime(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 0)));
    const QString r = ctrl.DownloadUpdates(
        QStringLiteral("xxxU1#d1#0#i#@U2#%d2#0#i#@"), QStringLiteral("x#@&main=http://h&other=http://k&"));
    EXPECT_EQ(ran, QStringList({"U1", "U2"}));
    const QString history = r.mid(r.indexOf("$!$") + 3);
    EXPECT_EQ(history, "CC@d1@PR@12/13/2026@09:05@12/13/2026@09:05@main@"
                       "CC@d2@PR@12/13/2026@09:05@12/13/2026@09:05@main@");
}

TEST_F(SessionDriverTest, StopEndsTheSessionWithoutItsHistoryEntry)
{
    stopAt = 1;
    const QString r = ctrl.DownloadUpdates(QStringLiteral("xxxU1#d1#0#i#@U2#d2#0#i#@"), kSites);
    EXPECT_EQ(ran, QStringList({"U1"}));
    EXPECT_TRUE(r.endsWith("$!$"));
    EXPECT_EQ(engine->ends, 1);
}

TEST_F(SessionDriverTest, PartialUpdateAnswers)
{
    // part.log marks U1 and U3; the answers: complete U1, skip U3.
    writeFile(QStringLiteral("down/part.log"), "U1#A\r\nU3#C\r\n");
    QStringList asked;
    ui->onPart = [&](const QString &name) {
        asked << name;
        return name == "U1" ? Choice::GoAhead : Choice::GiveUp;
    };
    ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0#i#A 1 -1 P ABCDEF a#B 1 -1 P ABCDEF b#@U2#d#0#i#@U3#d#0#i#C 1 -1 P ABCDEF c#@U4#d#0#i#@"),
                         kSites);
    EXPECT_EQ(asked, QStringList({"U1", "U3"}));
    // The skip leaves only U3 out: U4 still runs (the update loop goes on).
    EXPECT_EQ(ran, QStringList({"U1(c)", "U2", "U4"}));
}

TEST_F(SessionDriverTest, SkippedUpdateBeforeAnEmptyOneDoesNotEndTheSession)
{
    writeFile(QStringLiteral("down/part.log"), "U1#A\r\n");
    ui->onPart = [](const QString &) { return Choice::GiveUp; };
    // U2 has no file; a run that fetches nothing writes no answer.
    ui->onDownload = [this](ProgressTask &run) { ran << running().updates.at(updateOf(run)).name; };
    ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0#i#A 1 -1 P ABCDEF a#@U2#d#0#i#@U3#d#0#i#@"), kSites);
    EXPECT_EQ(ran, QStringList({"U2", "U3"}));
}

// An answer left by an earlier member ("Abbandona" at the status-error prompt
// of GetStatusInf) is no answer of the session's: runs that fetch no file
// (the real run, here) do not end it.
TEST_F(SessionDriverTest, StaleAnswerOfAnEarlierMemberDoesNotEndTheSession)
{
    EXPECT_EQ(ctrl.GetStatusInf(), QString());  // no status.inf: the prompt is given up
    ASSERT_EQ(ui->count("statErr"), 1);
    ui->onDownload = [this](ProgressTask &run) {
        ran << running().updates.at(updateOf(run)).name;
        test::ScriptedProgressView view(*clock);
        run.perform(view);
    };
    const QString r = ctrl.DownloadUpdates(QStringLiteral("xxxU1#d1#0#i#@U2#d2#0#i#@U3#d3#0#i#@"), kSites);
    EXPECT_EQ(ran, QStringList({"U1", "U2", "U3"}));
    EXPECT_EQ(r.mid(r.indexOf("$!$") + 3).count(QLatin1Char('@')), 3 * 8) << r.toStdString();
}

TEST_F(SessionDriverTest, MalformedListFailsTowardsTheHostAndClosesTheEngine)
{
    try {
        ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0@"), kSites);
        FAIL() << "no failure";
    } catch (const VeltoWebError &e) {
        EXPECT_EQ(e.number(), 5);
    }
    EXPECT_EQ(engine->ends, 1);
    EXPECT_TRUE(QDir(path("down")).isEmpty());
}

TEST_F(SessionDriverTest, PreferredSiteIsReadEverySession)
{
    WriteSetting(SettingKey::PredefSite, QStringLiteral("http://pref"));
    SessionState seen;
    ui->onDownload = [&](ProgressTask &) { seen = running(); };
    ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0#i#@"), kSites);
    EXPECT_EQ(seen.predefSite, "http://pref");
    ASSERT_GE(seen.sites.size(), 1);
    EXPECT_EQ(seen.sites.at(1).url, "http://pref");
}

TEST_F(SessionDriverTest, HistoryNeverShowsTheLoginOfAPreferredSite)
{
    WriteSetting(SettingKey::PredefSite, QStringLiteral("http://utente:segreto@pref/agg"));
    const QString result = ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0#i#@"), kSites);
    EXPECT_TRUE(result.endsWith(QStringLiteral("@http://pref/agg@"))) << result.toStdString();
    EXPECT_FALSE(result.contains(QStringLiteral("segreto")));
}

// Two sessions in a row on one control: the second is a new session. How the
// first ended (stopped, aborted, a CancelUpdate after it, or a failure after a
// run was recorded) does not reach the second, whose runs all take place and
// whose result names none of the first's; what the control keeps does: the
// codes of the status query in every history entry, and the first session's
// first site as the name of the fallback site of a site list that names none.
TEST_F(SessionDriverTest, SecondSessionStartsNewAndKeepsWhatTheControlKeeps)
{
    writeFile(QStringLiteral("stat/status.inf"), "[Status]\r\ncc=CC\r\nprod=PR\r\n");
    ASSERT_EQ(ctrl.GetStatusInf(), QStringLiteral("cc=CC&prod=PR"));
    clock->t = ToDateTime(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 0)));
    const struct {
        const char *how;
        std::function<void(SessionState &, ProgressTask &)> endFirst;  // what the first session's run does
        bool cancelBetween;
    } cases[] = {
        {"stopped", [](SessionState &s, ProgressTask &) { s.cancelRequested = true; }, false},
        {"aborted", [](SessionState &s, ProgressTask &) { s.abortOnError = true; }, false},
        {"cancelled between", [](SessionState &, ProgressTask &) {}, true},
        {"failed after a run",
         [this](SessionState &, ProgressTask &run) {
             test::ScriptedProgressView view(*clock);
             run.perform(view);  // the run's outcome is recorded for the report
             throw std::runtime_error("the window failed");
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        ui->onDownload = [&](ProgressTask &run) { c.endFirst(running(), run); };
        try {
            ctrl.DownloadUpdates(QStringLiteral("xxxU1#d1#0#i#@U2#d2#0#i#@"), QStringLiteral("x#@&main=http://h&"));
        } catch (const VeltoWebError &e) {
            EXPECT_EQ(e.number(), 51);
        }
        if (c.cancelBetween)
            ctrl.CancelUpdate();

        ran.clear();
        ui->onDownload = [&](ProgressTask &run) {
            UpdateEntry &u = running().updates.at(updateOf(run));
            ran << u.name;
            u.startTime = running().sessionStart;
        };
        const QString r = ctrl.DownloadUpdates(QStringLiteral("xxxV1#e1#0#i#@V2#e2#0#i#@"), QStringLiteral("no sites"));
        EXPECT_EQ(ran, QStringList({"V1", "V2"}));
        const QString result = r.left(r.indexOf("$!$"));
        EXPECT_TRUE(result.startsWith(QStringLiteral("SESSIONE@"))) << r.toStdString();
        EXPECT_EQ(result.count(QLatin1Char('@')), 2) << r.toStdString();  // the header alone: no run of the first
        EXPECT_EQ(r.mid(r.indexOf("$!$") + 3), "CC@e1@PR@12/13/2026@09:05@12/13/2026@09:05@main@"
                                               "CC@e2@PR@12/13/2026@09:05@12/13/2026@09:05@main@");
        EXPECT_EQ(control().running, nullptr);
    }
}

// The download folder is locked for the whole session: a session that finds
// it held by another fails with 70 before the engine opens or anything is
// written; the lock goes with the session, also when the session fails.
TEST_F(SessionDriverTest, FolderHeldByAnotherSessionFailsWith70)
{
    // Another holder: the lock taken on a descriptor of the folder of our own.
    const auto lockFolder = [this] {
        const int fd = ::open(QFile::encodeName(path("down")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    const int held = lockFolder();
    ASSERT_GE(held, 0);
    try {
        ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0#i#@"), kSites);
        ADD_FAILURE() << "no failure";
    } catch (const VeltoWebError &e) {
        EXPECT_EQ(e.number(), 70);
        EXPECT_EQ(e.text(), QStringLiteral("The download folder '%1' is in use by another session.").arg(path("down")));
    }
    EXPECT_EQ(engine->inits, 0);
    EXPECT_TRUE(QDir(path("down")).isEmpty());
    ::close(held);

    // Free again: a session runs and holds the lock during its runs; a
    // failing one releases it as well.
    int duringRun = 0;
    ui->onDownload = [&](ProgressTask &) {
        duringRun = lockFolder();
    };
    EXPECT_EQ(ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0#i#@"), kSites).left(9), QStringLiteral("SESSIONE@"));
    EXPECT_EQ(duringRun, -1) << "the folder was not locked during the run";
    EXPECT_THROW(ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0@"), kSites), VeltoWebError);
    const int after = lockFolder();
    EXPECT_GE(after, 0) << "the lock was not released";
    ::close(after);
}

// RequireDigest is read at every session: on, an update without a sha256=
// word refuses the list before anything is fetched or written.
TEST_F(SessionDriverTest, RequireDigestIsReadEverySession)
{
    const QString noDigest = QStringLiteral("xxxU1#d#0#notes#@");
    const struct { const char *value; bool on; } cases[] = {
        {"true", true}, {"1", true}, {"yes", true}, {" YES ", true}, {"True", true},
        {"false", false}, {"0", false}, {"no", false}, {"", false}, {"truex", false}, {"on", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        WriteSetting(SettingKey::RequireDigest, QLatin1String(c.value));
        ran.clear();
        if (c.on) {
            const QStringList before = QDir(path("down")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            try {
                ctrl.DownloadUpdates(noDigest, kSites);
                ADD_FAILURE() << "no failure";
            } catch (const VeltoWebError &e) {
                EXPECT_EQ(e.number(), 5);
                EXPECT_EQ(e.text(), QStringLiteral(
                                        "update list, entry 1: no sha256= word, and the setting RequireDigest asks for one"));
            }
            EXPECT_TRUE(ran.isEmpty());
            EXPECT_EQ(QDir(path("down")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
            // A list with the word passes.
            EXPECT_EQ(ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0#notes sha256=#@"), kSites).left(9), "SESSIONE@");
        } else {
            EXPECT_EQ(ctrl.DownloadUpdates(noDigest, kSites).left(9), "SESSIONE@");
            EXPECT_EQ(ran, QStringList{QStringLiteral("U1")});
        }
    }
}

// A failure the path prompt is expected to meet (a failure towards the host,
// memory) is skipped as the prompt's give-up; a logic error is a fault of the
// control and reaches the host as failure 51, never as the folder's
// interruption text. The same for a fault inside a run: the engine's session
// still ends once.
TEST_F(SessionDriverTest, LogicErrorIsNoUserFacingResult)
{
    const QString badFolder =
        QStringLiteral("INTERRUZIONE:@Scaricamento interrotto dall'utente per problemi nel pathname di destinazione@$!$");
    const struct {
        const char *name;
        std::function<void()> fault;
        bool skipped;
    } cases[] = {
        {"failure 51", [] { throw VeltoWebError(51, QStringLiteral("no front end")); }, true},
        {"memory", [] { throw std::bad_alloc(); }, true},
        {"out_of_range", [] { throw std::out_of_range("index 7"); }, false},
        {"broken invariant", [] { throw std::logic_error("invariant"); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ctrl.setDwp(path("missing"));
        ui->onPathErr = [&](Folders &) -> Choice {
            c.fault();
            return Choice::GoAhead;
        };
        if (c.skipped) {
            EXPECT_EQ(ctrl.DownloadUpdates(QString(), kSites), badFolder);
            continue;
        }
        if (kAssertions)
            continue;
        try {
            const QString result = ctrl.DownloadUpdates(QString(), kSites);
            ADD_FAILURE() << "no failure: " << result.toStdString();
        } catch (const VeltoWebError &e) {
            EXPECT_EQ(e.failure(), FailureNumber::Internal);
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Internal error: "))) << e.text().toStdString();
        }
        EXPECT_EQ(engine->inits, 0);
    }

    if (kAssertions)
        return;
    ctrl.setDwp(path("down"));
    ui->onDownload = [](ProgressTask &) { throw std::out_of_range("run"); };
    EXPECT_THROW(ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0#i#@"), kSites), VeltoWebError);
    EXPECT_EQ(engine->inits, 1);
    EXPECT_EQ(engine->ends, 1);
}

// MaxRate is read at every session and handed to the engine once it is open;
// a bad value, or an engine that cannot cap, leaves the session uncapped.
TEST_F(SessionDriverTest, MaxRateIsReadEverySessionAndGivenToTheEngine)
{
    auto *scripted = installEngine<veltoweb::test::ScriptedEngine>();
    const struct { const char *value; int64_t cap; } cases[] = {
        {"2097152", 2097152}, {" 5000 ", 5000}, {"100", 1024}, {"0", 0}, {"", 0}, {"-5", 0}, {"+5", 0},
        {"1.5", 0}, {"2M", 0}, {"0x10", 0}, {"99999999999999999999", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        WriteSetting(SettingKey::MaxRate, QLatin1String(c.value));
        scripted->maxRates.clear();
        scripted->calls.clear();
        int64_t capInRun = -1;
        ui->onDownload = [&](ProgressTask &) {
            capInRun = running().maxRate;
        };
        EXPECT_EQ(ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0#i#@"), kSites).left(9), "SESSIONE@");
        EXPECT_EQ(capInRun, c.cap);
        EXPECT_EQ(scripted->maxRates, c.cap ? std::vector<int64_t>{c.cap} : std::vector<int64_t>{});
        EXPECT_EQ(scripted->trace(), QStringLiteral("init end"));  // the old calls as they were
    }

    // An engine without the call: the run measures speeds as with no cap.
    WriteSetting(SettingKey::MaxRate, QStringLiteral("1000"));
    scripted->maxRateResult = -1;
    int64_t capInRun = -1;
    ui->onDownload = [&](ProgressTask &) {
        capInRun = running().maxRate;
    };
    ctrl.DownloadUpdates(QStringLiteral("xxxU1#d#0#i#@"), kSites);
    EXPECT_EQ(capInRun, 0);
}
