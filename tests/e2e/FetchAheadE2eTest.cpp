// Files fetched ahead (Parametri/Parallel): the same sessions run one file at a
// time and with several in flight give the same bytes everywhere (result,
// prompts, rep.log, part.log, ELENCO.VRT, LISTA, the download folder), the
// clock's readings aside; a stop with several in flight leaves only copies the
// next session continues.
#include "E2eRun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <chrono>
#include <csignal>
#include <set>
#include <thread>
#include <sys/xattr.h>

using namespace veltoweb::e2e;
using veltoweb::test::Reply;

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The clock's readings replaced: dates, times of day, durations, the terminal
// window's figures (elapsed and remaining times, speeds).
QString WithoutClock(QString text)
{
    static const QRegularExpression date(QStringLiteral("\\d{1,2}/\\d{1,2}/\\d{2,4}"));
    static const QRegularExpression time(QStringLiteral("\\d{1,2}:\\d{2}(:\\d{2})?( ?[AP]M)?"));
    static const QRegularExpression dur(QStringLiteral("(< 1 sec|(\\d+ ore )?(\\d+ min )?\\d+ sec)"));
    text.replace(date, QStringLiteral("D")).replace(time, QStringLiteral("T")).replace(dur, QStringLiteral("S"));
    return text;
}

// What the user sees of a session: the window's texts and the prompts, not
// the progress figures (how often they are drawn depends on the clock).
QString Prompts(const QByteArray &err)
{
    QStringList kept;
    for (const QString &line : QString::fromUtf8(err).split(QLatin1Char('\n'))) {
        if (!line.contains(QStringLiteral("Bytes ricevuti")) && !line.contains(QStringLiteral("Tempo ")))
            kept << line;
    }
    return WithoutClock(kept.join(QLatin1Char('\n')));
}

struct Outputs {
    int exitCode = -1;
    QString result, prompts;
    QMap<QString, QByteArray> files;  // the download folder, every entry's bytes (session files without the clock)
};

class FetchAheadTest : public E2eTest {
protected:
    Outputs run(int parallel, const QString &uList, const QString &sList, const QByteArray &answers)
    {
        QDir(downPath).removeRecursively();
        QDir().mkpath(downPath);
        writeBytes(configPath + "/Velto.ini", "[Parametri]\nParallel=" + QByteArray::number(parallel) + "\n");
        ProgramRun &r = session(uList, sList, answers);
        Outputs o;
        o.exitCode = r.exitCode;
        o.result = WithoutClock(QString::fromUtf8(r.out));
        o.prompts = Prompts(r.err);
        for (const QString &name : downEntries()) {
            const QByteArray bytes = down(name);
            const bool session = name == "rep.log" || name == "part.log" || name == "ELENCO.VRT" || name == "LISTA";
            o.files[name] = session ? WithoutClock(QString::fromLatin1(bytes)).toLatin1() : bytes;
        }
        return o;
    }

    // Runs the session one file at a time, then with six in flight: the same outputs.
    Outputs bothWays(const QString &uList, const QString &sList, const QByteArray &answers = {})
    {
        const Outputs one = run(1, uList, sList, answers);
        const size_t before = server.requests().size();
        const Outputs six = run(6, uList, sList, answers);
        EXPECT_EQ(one.exitCode, 0);
        EXPECT_EQ(six.exitCode, 0);
        EXPECT_EQ(six.result, one.result);
        EXPECT_EQ(six.prompts, one.prompts);
        EXPECT_EQ(six.files.keys(), one.files.keys());
        for (auto it = one.files.cbegin(); it != one.files.cend(); ++it)
            EXPECT_TRUE(six.files.value(it.key()) == it.value()) << it.key().toStdString();
        aheadRequests = server.requests().size() - before;
        return six;
    }

    // n files "Fnn.BIN" of the given sizes, served under /s/upd (or as replies say).
    QString serveFiles(const std::vector<int64_t> &sizes, const std::map<int, Reply> &replies = {},
                       const std::map<int, int> &wrongSum = {}, const QString &goodSpeed = "0")
    {
        QString items;
        for (size_t i = 0; i < sizes.size(); ++i) {
            const QString name = QStringLiteral("F%1.BIN").arg(i, 2, 10, QLatin1Char('0'));
            const QByteArray bytes = Pattern(sizes[i], static_cast<qint64>(i));
            const auto reply = replies.find(static_cast<int>(i));
            for (const char *site : {"/s", "/t"}) {
                const std::string at = std::string(site) + "/upd/" + name.toStdString();
                if (reply != replies.end())
                    server.serve(at, reply->second);
                else
                    server.serve(at, bytes.toStdString());
            }
            const int sum = wrongSum.count(static_cast<int>(i)) ? (Checksum(bytes) + 1) % 256 : Checksum(bytes);
            items += Item(name, sizes[i], sum, "P", QStringLiteral("T%1").arg(i), QStringLiteral("File %1").arg(i))
                     + "#";
        }
        return "xxxUPD#upd#" + goodSpeed + "#info#" + items + "@";
    }

    QString oneSite() const { return "#@&s=" + url("/s") + "&"; }

    size_t aheadRequests = 0;
};

}  // namespace

// All good: many small files, then a large one between small ones.
TEST_F(FetchAheadTest, SmallAndLargeFilesComeOutTheSame)
{
    const std::vector<int64_t> sizes = {1, 700, 16384, 5000, 0, 9000, 12000, 3000, 2048, 4096, 1500000, 800, 6000, 7000};
    const Outputs six = bothWays(serveFiles(sizes), oneSite());
    EXPECT_TRUE(six.result.contains("@SUCCESSO@")) << six.result.toStdString();
    EXPECT_TRUE(six.files.contains("velto.ok"));
    EXPECT_EQ(aheadRequests, sizes.size());  // every file asked for once
}

// Parallel is the number of transfers in flight together, the run's own
// included: with every answer held half-way, exactly that many are asked for.
TEST_F(FetchAheadTest, ParallelTransfersAreInFlightTogether)
{
    // 8: more connections to one host than the engine once allowed (6).
    for (const int parallel : {2, 3, 6, 8}) {
        SCOPED_TRACE(parallel);
        server.holdStalls();
        std::vector<int64_t> sizes(10, 3000);
        std::map<int, Reply> replies;
        for (size_t i = 0; i < sizes.size(); ++i) {
            Reply r = Reply::bytes(Pattern(3000, static_cast<qint64>(i)).toStdString());
            r.stallAfter = 1000;
            replies[static_cast<int>(i)] = r;
        }
        const QString uList = serveFiles(sizes, replies);
        const size_t before = server.requests().size();
        std::atomic<size_t> held{0};
        std::thread release([&] {
            // Held once the count has stood still for a second (at most 20 s).
            size_t last = 0;
            auto still = std::chrono::steady_clock::now();
            const auto until = still + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < until) {
                const size_t n = server.requests().size() - before;
                if (n != last) {
                    last = n;
                    still = std::chrono::steady_clock::now();
                } else if (n > 0 && std::chrono::steady_clock::now() - still > std::chrono::seconds(1)) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            held = last;
            server.releaseStalls();
        });
        const Outputs o = run(parallel, uList, oneSite(), {});
        release.join();
        EXPECT_EQ(held, static_cast<size_t>(parallel));
        EXPECT_TRUE(o.result.contains("@SUCCESSO@")) << o.result.toStdString();
    }
}

// The small files after a large one come beside it: while the large file is
// held half-way, every file after it is asked for (more of them than the
// transfers ahead that fit at once), and the session ends as usual.
TEST_F(FetchAheadTest, SmallFilesAfterALargeOneComeBesideIt)
{
    std::vector<int64_t> sizes = {3000, 1200000};
    for (int i = 0; i < 8; ++i)
        sizes.push_back(2000 + 100 * i);
    Reply large = Reply::bytes(Pattern(1200000, 1).toStdString());
    large.stallAfter = 600000;
    const QString uList = serveFiles(sizes, {{1, large}});
    std::atomic<bool> finished{false};
    std::atomic<bool> allBeside{false};
    std::thread release([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!finished && !allBeside && std::chrono::steady_clock::now() < until) {
            std::set<std::string> asked;
            for (const auto &r : server.requests())
                asked.insert(r.target);
            bool all = true;
            for (size_t i = 2; i < sizes.size(); ++i)
                all = all && asked.count(QStringLiteral("/s/upd/F%1.BIN").arg(i, 2, 10, QLatin1Char('0')).toStdString());
            allBeside = all;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        server.releaseStalls();
    });
    const Outputs six = run(6, uList, oneSite(), {});
    finished = true;
    release.join();
    EXPECT_TRUE(allBeside);
    EXPECT_TRUE(six.result.contains("@SUCCESSO@")) << six.result.toStdString();
}

// Failures in files fetched ahead are met when the run reaches them: a 404
// (retry question answered "No"), a checksum that does not match, a body
// longer than listed, a connection reset, and a file whose first site fails.
TEST_F(FetchAheadTest, FailuresAheadAreMetInListOrder)
{
    Reply reset = Reply::generated(9000);
    reset.resetAfter = 4000;
    struct Case {
        const char *name;
        std::map<int, Reply> replies;
        std::map<int, int> wrongSum;
        QByteArray answers;
        bool twoSites;
    };
    const std::vector<int64_t> sizes = {3000, 4000, 5000, 6000, 7000, 8000, 9000};
    std::vector<Case> cases = {
        {"404", {{3, Reply::error(404, "no")}}, {}, "No\n", false},
        {"404 then yes", {{2, Reply::error(404, "no")}}, {}, "Si\nNo\n", false},
        {"checksum", {}, {{4, 1}}, {}, false},
        {"too long", {{2, Reply::generated(6000)}}, {}, {}, false},
        {"reset", {{5, reset}}, {}, "No\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bothWays(serveFiles(sizes, c.replies, c.wrongSum), oneSite(), c.answers);
    }
    // The first site refuses one file: it and the rest come from the second.
    const QString uList = serveFiles(sizes);
    server.serve("/s/upd/F02.BIN", Reply::error(404, "no"));
    const Outputs six = bothWays(uList, "#@&s=" + url("/s") + "&t=" + url("/t") + "&");
    EXPECT_TRUE(six.result.contains("@SUCCESSO@")) << six.result.toStdString();
}

// A file fetched ahead that comes too slowly: the low-speed rule moves it to
// the next site when the run reaches it, then asks, exactly as one at a time.
TEST_F(FetchAheadTest, LowSpeedInAFileFetchedAhead)
{
    // Too slow to arrive before the rule fires, whatever head start it had.
    Reply slow = Reply::bytes(Pattern(20000, 1).toStdString());
    slow.rate = 4000;
    const QString uList = serveFiles({2000, 20000, 3000}, {{1, slow}}, {}, "1000000");
    const QString sList = "#@&s=" + url("/s") + "&t=" + url("/t") + "&param=1,30000,65&";
    for (const char *answer : {"Si\n", "No\n"}) {
        SCOPED_TRACE(answer);
        const Outputs six = bothWays(uList, sList, answer);
        EXPECT_EQ(six.prompts.count("Velocita' di scaricamento !"), 1) << six.prompts.toStdString();
    }
}

// A stop with several transfers in flight: every copy left is tied to its
// answer and continued by the next session, nothing is handed off, no other
// name is left behind.
TEST_F(FetchAheadTest, StopWithSeveralInFlightLeavesOnlyCopiesToContinue)
{
    std::vector<int64_t> sizes = {3000, 9000, 9000, 9000, 9000, 9000};
    std::map<int, Reply> replies;
    for (int i = 1; i < 6; ++i) {
        Reply r = Reply::generated(9000);
        r.stallAfter = 2000 + 500 * i;
        r.etag = "\"e" + std::to_string(i) + "\"";
        r.ranges = Reply::Ranges::Honour;
        replies[i] = r;
    }
    // Generated bodies are the pattern from offset 0.
    QString items;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const QString name = QStringLiteral("F%1.BIN").arg(i, 2, 10, QLatin1Char('0'));
        const QByteArray bytes = Pattern(sizes[i]);
        if (replies.count(static_cast<int>(i)))
            server.serve("/s/upd/" + name.toStdString(), replies[static_cast<int>(i)]);
        else
            server.serve("/s/upd/" + name.toStdString(), bytes.toStdString());
        items += Item(name, sizes[i], Checksum(bytes), "P", "T", "D") + "#";
    }
    const QString uList = "xxxUPD#upd#0#info#" + items + "@";
    writeBytes(configPath + "/Velto.ini", "[Parametri]\nParallel=6\n");
    ProgramRun &r = start(uList, oneSite());
    ASSERT_TRUE(r.waitForErr("File: F01.BIN")) << r.err.toStdString();
    for (int i = 0; i < 500 && server.requests().size() < sizes.size(); ++i)
        QThread::msleep(20);
    ASSERT_EQ(server.requests().size(), sizes.size());
    QThread::msleep(700);  // the first bytes of each are in
    r.signal(SIGTERM);
    r.finish();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.out).startsWith("INTERRUZIONE:@Scaricamento interrotto su richiesta dell'utente@"));
    EXPECT_FALSE(downExists("ELENCO.VRT"));
    EXPECT_FALSE(downExists("LISTA"));
    EXPECT_FALSE(downExists("velto.ok"));
    for (int i = 1; i < 6; ++i) {
        const QString name = QStringLiteral("F%1.BIN").arg(i, 2, 10, QLatin1Char('0'));
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(down(name), Pattern(2000 + 500 * i));
    }
    const QStringList expected = {"F00.BIN", "F01.BIN", "F02.BIN", "F03.BIN", "F04.BIN", "F05.BIN", "part.log", "rep.log"};
    EXPECT_EQ(downEntries(), expected);

    // The next session continues every copy from where it stopped.
    server.releaseStalls();
    for (int i = 1; i < 6; ++i) {
        Reply whole = replies[i];
        whole.stallAfter = -1;
        server.serve("/s/upd/" + QStringLiteral("F%1.BIN").arg(i, 2, 10, QLatin1Char('0')).toStdString(), whole);
    }
    const size_t before = server.requests().size();
    ProgramRun &again = session(uList, oneSite(), "Completarlo\n");
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    // Completion: only the missing bytes came (5 x 9,000 less the 17,500 kept).
    EXPECT_TRUE(QString::fromUtf8(again.out).contains("@COMPLETATI@UPD@27,500@")) << again.out.toStdString();
    const auto seen = server.requests();
    int ranged = 0;
    for (size_t i = before; i < seen.size(); ++i)
        ranged += seen[i].hasHeader("Range") ? 1 : 0;
    EXPECT_EQ(ranged, 5);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(down(QStringLiteral("F%1.BIN").arg(i, 2, 10, QLatin1Char('0'))), Pattern(9000));
}

// A stop just as the answer of the file the run waits for comes in (its
// transfer fetched ahead, its headers held until the run waits for them):
// the bytes already in stay as a stopped transfer's copy, which the next
// session continues.
TEST_F(FetchAheadTest, StopAsTheAnswerAheadComesKeepsItsBytes)
{
    Reply held = Reply::generated(9000);
    held.holdHeaders = true;
    held.rate = 4000;  // the body takes about two seconds
    held.etag = "\"e1\"";
    held.ranges = Reply::Ranges::Honour;
    const QByteArray first = Pattern(3000);
    server.serve("/s/upd/F00.BIN", first.toStdString());
    server.serve("/s/upd/F01.BIN", held);
    const QString uList = "xxxUPD#upd#0#info#" + Item("F00.BIN", 3000, Checksum(first), "P", "T", "D") + "#"
                          + Item("F01.BIN", 9000, Checksum(Pattern(9000)), "P", "T", "D") + "#@";
    writeBytes(configPath + "/Velto.ini", "[Parametri]\nParallel=6\n");
    ProgramRun &r = start(uList, oneSite());
    ASSERT_TRUE(r.waitForErr("File: F01.BIN")) << r.err.toStdString();
    QThread::msleep(100);  // the run waits for F01's answer
    server.releaseStalls();
    for (int i = 0; i < 500 && down("F01.BIN").isEmpty(); ++i)
        QThread::msleep(10);
    ASSERT_FALSE(down("F01.BIN").isEmpty());
    r.signal(SIGTERM);
    r.finish();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.out).startsWith("INTERRUZIONE:@Scaricamento interrotto su richiesta dell'utente@"));
    const QByteArray kept = down("F01.BIN");
    EXPECT_FALSE(kept.isEmpty());
    EXPECT_TRUE(Pattern(9000).startsWith(kept));
    EXPECT_FALSE(downExists("velto.ok"));

    Reply whole = held;
    whole.holdHeaders = false;
    whole.rate = 0;
    server.serve("/s/upd/F01.BIN", whole);
    const size_t before = server.requests().size();
    ProgramRun &again = session(uList, oneSite(), "Completarlo\n");
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(again.out).contains("@COMPLETATI@UPD@")) << again.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(again.out).contains("@F01.BIN@9,000@9,000@OK@")) << again.out.toStdString();
    const auto seen = server.requests();
    ASSERT_EQ(seen.size() - before, 1u);
    EXPECT_TRUE(seen.back().hasHeader("Range"));
    EXPECT_EQ(down("F01.BIN"), Pattern(9000));
}
