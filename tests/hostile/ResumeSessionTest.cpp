// Whole sessions that continue a file where an earlier attempt left it: a
// stop, a killed program, a connection reset, a low-speed switch; and the
// servers and copies that must not be continued (no ranges, a changed file,
// 416, a copy without its record). The file's bytes are always compared with
// the server's, and the server's requests and bytes sent are checked.
#include "SessionProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace veltoweb::test;

namespace {

constexpr int64_t kSize = 4 * 1024 * 1024 + 321;
constexpr int64_t kHalf = 2 * 1024 * 1024;
const std::string kPath = "/upd/F1.BIN";
const std::string kTag = "\"f1-v1\"";
const QString kStopResult = QStringLiteral("INTERRUZIONE:@Scaricamento interrotto su richiesta dell'utente@");

int checksumOf(const std::string &bytes)
{
    int sum = 0;
    for (unsigned char c : bytes)
        sum = (sum + c) % 256;
    return sum;
}

QString itemFor(const std::string &bytes)
{
    return QStringLiteral("F1.BIN %1 %2 P TAGTAG the file").arg(bytes.size()).arg(checksumOf(bytes));
}

Reply rangedFile(const std::string &etag = kTag, Reply::Ranges ranges = Reply::Ranges::Honour)
{
    Reply r = Reply::generated(kSize);
    r.etag = etag;
    r.ranges = ranges;
    return r;
}

// The "Bytes totali trasferiti" of the last block of rep.log.
qint64 transferredInReport(const QByteArray &report)
{
    const QRegularExpression line(QStringLiteral("Bytes totali trasferiti:  ([0-9.,]*)"));
    qint64 last = -1;
    for (auto it = line.globalMatch(QString::fromLatin1(report)); it.hasNext();)
        last = it.next().captured(1).remove(QRegularExpression(QStringLiteral("[.,]"))).toLongLong();
    return last;
}

class ResumeSessionTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        folders = std::make_unique<SessionFolders>(dir.path());
        original = TestServer::pattern(kSize);
    }

    void TearDown() override
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folders->download});
        CoreTest::TearDown();
    }

    QString file() const { return folders->download + QStringLiteral("/F1.BIN"); }
    QString cacheFolder() const { return configHome.path() + QStringLiteral("/cache/veltoweb/partial"); }

    // Mounts a ramfs (no user extended attributes) on the download folder; false where that cannot be done.
    bool withoutAttributes()
    {
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("ramfs"),
                                                         QStringLiteral("ramfs"), folders->download}) != 0)
            return false;
        mounted = true;
        return ::setxattr(QFile::encodeName(folders->download).constData(), "user.x", "1", 1, 0) != 0;
    }
    QByteArray bytesOnDisk() const { return readFile(file()); }

    std::unique_ptr<SessionProcess> start(const std::string &bytes, const QString &param = {}, int goodSpeed = 0,
                                          const QString &sites = {})
    {
        QString uList = UpdateList({itemFor(bytes)}, goodSpeed);
        if (!digest.isEmpty())
            uList.replace(QStringLiteral("#info#"), QStringLiteral("#info sha256=%1#").arg(digest));
        return std::make_unique<SessionProcess>(*folders, configHome.path(), uList,
                                                !sites.isEmpty() ? sites : !siteList.isEmpty() ? siteList : SiteList(server, param));
    }

    bool fileReaches(qint64 bytes, int ms = 30000)
    {
        return SessionProcess::waitFor([&] { return QFileInfo(file()).size() >= bytes; }, ms);
    }

    // A session that the server holds at kHalf bytes, stopped there with Ctrl-C
    // and "Si" (or killed); the server then answers with `next`.
    void stopAtHalf(bool kill = false, const Reply &next = rangedFile())
    {
        Reply held = rangedFile();
        held.stallAfter = kHalf;
        server.holdStalls();
        server.serve(kPath, held);
        auto p = start(original);
        ASSERT_TRUE(fileReaches(kHalf));
        if (kill) {
            p->kill();
            p->wait(10000);
        } else {
            p->interrupt();
            p->answer("Si\n");
            p->closeInput();
            ASSERT_TRUE(p->wait(30000));
            EXPECT_TRUE(p->out().startsWith(kStopResult)) << p->out().toStdString();
        }
        server.serve(kPath, next);
        server.releaseStalls();
        ASSERT_EQ(QFileInfo(file()).size(), kHalf);
    }

    // A session with nobody at the keyboard that must end with the file received whole.
    std::unique_ptr<SessionProcess> completes(const std::string &bytes, const QString &param = {}, int goodSpeed = 0,
                                              const QString &sites = {})
    {
        auto p = start(bytes, param, goodSpeed, sites);
        p->closeInput();
        EXPECT_TRUE(p->wait(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->err().right(2000).toStdString();
        EXPECT_TRUE(p->out().contains(QStringLiteral("SUCCESSO@"))) << p->out().toStdString();
        EXPECT_TRUE(bytesOnDisk() == QByteArray::fromStdString(bytes)) << "the file is not the server's";
        return p;
    }

    // The GET requests for the file from request number `from` on.
    std::vector<SeenRequest> fileRequests(size_t from = 0) const
    {
        std::vector<SeenRequest> out;
        const std::vector<SeenRequest> all = server.requests();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].target == kPath)
                out.push_back(all[i]);
        return out;
    }

    // Expects one request for the rest from `offset`, answered 206 with exactly the rest.
    void expectTheRestOnly(size_t from, int64_t offset)
    {
        const std::vector<SeenRequest> seen = fileRequests(from);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].header("Range"), "bytes=" + std::to_string(offset) + "-");
        EXPECT_EQ(seen[0].header("If-Range"), kTag);
        EXPECT_EQ(seen[0].status, 206);
        EXPECT_EQ(seen[0].bodySent, kSize - offset);
        EXPECT_EQ(transferredInReport(readFile(folders->download + "/rep.log")), kSize - offset);
    }

    TestServer server;
    std::unique_ptr<SessionFolders> folders;
    QString siteList;  // when not empty, the site list of every session
    std::string original;
    bool mounted = false;
    QString digest;  // the SHA-256 the update list gives F1.BIN, in hexadecimal; none when empty
};

}  // namespace

// Stopped at half; the next session asks for the other half only.
TEST_F(ResumeSessionTest, StopAtHalfThenTheNextSessionFetchesTheRest)
{
    stopAtHalf();
    const size_t before = server.requests().size();
    completes(original);
    expectTheRestOnly(before, kHalf);
    // Complete: no record is left on the file.
    char buf[16];
    EXPECT_LT(::getxattr(QFile::encodeName(file()).constData(), "user.veltoweb.resume", buf, sizeof buf), 0);
}

// A run stopped in its second file leaves the update half done; the
// completion session ("Completarlo") fetches only the rest of that file.
TEST_F(ResumeSessionTest, CompletionSessionFetchesOnlyTheRestOfTheStoppedFile)
{
    const std::string small = TestServer::pattern(1000, 7);
    const QString smallItem = QStringLiteral("F0.BIN 1000 %1 P TAGTAG first").arg(checksumOf(small));
    const QString uList = UpdateList({smallItem, itemFor(original)});
    server.serve("/upd/F0.BIN", small);
    Reply held = rangedFile();
    held.stallAfter = kHalf;
    server.holdStalls();
    server.serve(kPath, held);
    {
        SessionProcess first(*folders, configHome.path(), uList, SiteList(server));
        ASSERT_TRUE(fileReaches(kHalf));
        first.interrupt();
        first.answer("Si\n");
        first.closeInput();
        ASSERT_TRUE(first.wait(30000));
        EXPECT_TRUE(first.out().startsWith(kStopResult)) << first.out().toStdString();
    }
    EXPECT_EQ(readFile(folders->download + "/part.log"), QByteArray("AGG01#F0.BIN\r\n"));
    server.serve(kPath, rangedFile());
    server.releaseStalls();
    const size_t before = server.requests().size();

    SessionProcess second(*folders, configHome.path(), uList, SiteList(server));
    second.answer("Completarlo\n");
    second.closeInput();
    ASSERT_TRUE(second.wait(60000));
    EXPECT_TRUE(second.err().contains(QStringLiteral("(Completamento)"))) << second.err().toStdString();
    EXPECT_TRUE(second.out().contains(QStringLiteral("@COMPLETATI@AGG01@"))) << second.out().toStdString();
    EXPECT_TRUE(bytesOnDisk() == QByteArray::fromStdString(original));
    EXPECT_TRUE(readFile(folders->download + "/F0.BIN") == QByteArray::fromStdString(small));
    EXPECT_EQ(readFile(folders->download + "/part.log"), QByteArray());
    std::vector<std::string> targets;
    for (const SeenRequest &r : server.requests())
        targets.push_back(r.target);
    EXPECT_EQ(std::vector<std::string>(targets.begin() + static_cast<long>(before), targets.end()),
              std::vector<std::string>{kPath});  // F0.BIN arrived in the first session
    expectTheRestOnly(before, kHalf);
}

// With a digest in the list, a continued file is hashed from its first byte:
// kept bytes that changed on disk (same size, times and 8-bit sum, so the
// record still holds) fail it, and the next session fetches the file whole.
TEST_F(ResumeSessionTest, ContinuedFileIsVerifiedByItsDigestFromTheFirstByte)
{
    digest = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(original), QCryptographicHash::Sha256).toHex());
    stopAtHalf();
    size_t before = server.requests().size();
    completes(original);
    expectTheRestOnly(before, kHalf);

    QFile::remove(file());
    stopAtHalf();
    {
        const QByteArray path = QFile::encodeName(file());
        struct stat st {};
        ASSERT_EQ(::stat(path.constData(), &st), 0);
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        for (const auto &[at, delta] : {std::pair<qint64, int>{100, 3}, {kHalf - 100, -3}}) {
            char c = 0;
            ASSERT_TRUE(f.seek(at) && f.getChar(&c));
            ASSERT_TRUE(f.seek(at) && f.putChar(static_cast<char>(c + delta)));
        }
        f.close();
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    }
    before = server.requests().size();
    auto spoilt = start(original);
    spoilt->closeInput();
    ASSERT_TRUE(spoilt->wait(60000));
    EXPECT_TRUE(spoilt->out().contains(QStringLiteral("@CHECKSUM@"))) << spoilt->out().toStdString();
    std::vector<SeenRequest> seen = fileRequests(before);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Range"), "bytes=" + std::to_string(kHalf) + "-");
    EXPECT_EQ(seen[0].status, 206);

    // The failed file lost its record: the next session fetches it whole.
    before = server.requests().size();
    completes(original);
    seen = fileRequests(before);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].hasHeader("Range"));
}

// The program killed in the middle of the body: the record written with the
// answer's headers lets the next session continue.
TEST_F(ResumeSessionTest, KilledSessionIsContinuedByTheNext)
{
    stopAtHalf(true);
    const size_t before = server.requests().size();
    completes(original);
    expectTheRestOnly(before, kHalf);
}

// Servers and copies that are not continued: the next session fetches the
// whole file, and the file is the server's.
TEST_F(ResumeSessionTest, CopiesThatAreNotContinued)
{
    std::string changed = original;
    changed[10] = static_cast<char>(changed[10] + 1);
    changed[kSize - 10] = static_cast<char>(changed[kSize - 10] + 3);
    struct Case {
        const char *what;
        Reply next;               // the server's answer in the second session
        std::string bytes;        // the file the second session must end with
        bool forgetRecord;        // the copy's record is removed between the sessions
        bool rangeSent;           // the second session asks for a range
        int requests;             // requests of the second session
    };
    Reply changedFile = Reply::bytes(changed);
    changedFile.etag = "\"f1-v2\"";
    changedFile.ranges = Reply::Ranges::Honour;
    const std::vector<Case> cases = {
        {"a server without ranges", rangedFile(kTag, Reply::Ranges::Ignore), original, false, true, 1},
        {"a file changed between the sessions", changedFile, changed, false, true, 1},
        {"416", rangedFile(kTag, Reply::Ranges::Refuse), original, false, true, 2},
        {"a copy without its record", rangedFile(), original, true, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file());
        stopAtHalf(false, c.next);
        if (c.forgetRecord) {
            ASSERT_EQ(::removexattr(QFile::encodeName(file()).constData(), "user.veltoweb.resume"), 0);
        }
        const size_t before = server.requests().size();

        completes(c.bytes);

        const std::vector<SeenRequest> seen = fileRequests(before);
        ASSERT_EQ(static_cast<int>(seen.size()), c.requests);
        EXPECT_EQ(seen.front().hasHeader("Range"), c.rangeSent);
        EXPECT_FALSE(seen.back().status == 206);
        EXPECT_EQ(seen.back().bodySent, static_cast<int64_t>(c.bytes.size()));
    }
}

// A reset in the middle of the body, "Si" at the retry prompt: the retry asks
// for the bytes that did not arrive.
TEST_F(ResumeSessionTest, ConnectionResetThenTheRetryFetchesTheRest)
{
    Reply reset = rangedFile();
    reset.resetAfter = kHalf;
    server.serve(kPath, reset);
    auto p = start(original);
    // The first answer is taken when its request arrives: the retry meets the next one.
    ASSERT_TRUE(SessionProcess::waitFor([&] { return server.requestCount() >= 1; }, 30000));
    server.serve(kPath, rangedFile());
    p->answer("Si\n");  // "Ritentare ?"
    p->closeInput();
    ASSERT_TRUE(p->wait(60000));
    EXPECT_TRUE(p->err().contains(QStringLiteral("Ritentare ?")));
    EXPECT_TRUE(p->out().contains(QStringLiteral("SUCCESSO@"))) << p->out().toStdString();
    EXPECT_TRUE(bytesOnDisk() == QByteArray::fromStdString(original));
    const std::vector<SeenRequest> seen = fileRequests();
    ASSERT_EQ(seen.size(), 2u);
    const std::string range = seen[1].header("Range");
    ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
    const int64_t offset = std::stoll(range.substr(6));
    EXPECT_GT(offset, 0);
    EXPECT_LE(offset, kHalf);
    EXPECT_EQ(seen[1].status, 206);
    EXPECT_EQ(seen[1].bodySent, kSize - offset);
    // Both attempts' bytes arrived in this run and make up the file.
    EXPECT_EQ(transferredInReport(readFile(folders->download + "/rep.log")), kSize);
}

// The low-speed rule moves to the second site, which continues the file
// because its copy has the same validator.
TEST_F(ResumeSessionTest, LowSpeedSwitchContinuesAtTheSecondSite)
{
    Reply slow = rangedFile();
    slow.rate = 200 * 1024;  // far below the update's good speed: the rule applies after 1 s
    server.serve("/one" + kPath, slow);
    server.serve("/two" + kPath, rangedFile());
    const QString sites = QStringLiteral("#@&S1=%1&S2=%2&param=1,1000,50&")
                              .arg(QString::fromStdString(server.url("/one")), QString::fromStdString(server.url("/two")));
    completes(original, {}, 100 * 1024 * 1024, sites);

    std::vector<SeenRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/one" + kPath);
    EXPECT_EQ(seen[1].target, "/two" + kPath);
    const std::string range = seen[1].header("Range");
    ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
    const int64_t offset = std::stoll(range.substr(6));
    EXPECT_GT(offset, 100 * 1024);  // what came from the first site in about a second
    EXPECT_EQ(seen[1].header("If-Range"), kTag);
    EXPECT_EQ(seen[1].bodySent, kSize - offset);
}

// A file system without user extended attributes: the record lives in the
// cache folder. A stopped session is continued; a killed one, whose copy grew
// after the record was made, is fetched whole.
TEST_F(ResumeSessionTest, WithoutExtendedAttributesTheCacheHoldsTheRecord)
{
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("ramfs"),
                                                     QStringLiteral("ramfs"), folders->download}) != 0)
        GTEST_SKIP() << "cannot mount a ramfs here";
    mounted = true;
    ASSERT_NE(::setxattr(QFile::encodeName(folders->download).constData(), "user.x", "1", 1, 0), 0);

    stopAtHalf();
    const QString cache = configHome.path() + QStringLiteral("/cache/veltoweb/partial");
    EXPECT_EQ(QDir(cache).entryList(QDir::Files).size(), 1);
    size_t before = server.requests().size();
    completes(original);
    expectTheRestOnly(before, kHalf);
    EXPECT_EQ(QDir(cache).entryList(QDir::Files).size(), 0);  // complete: the record is gone

    QFile::remove(file());
    stopAtHalf(true);
    before = server.requests().size();
    completes(original);
    const std::vector<SeenRequest> seen = fileRequests(before);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].hasHeader("Range"));
}

// A site given with "user:password@": no record of the copy holds the
// password, in the file's attribute or in the cache, whose record file is
// 0600 in a folder 0700; the copy is still continued.
TEST_F(ResumeSessionTest, CredentialsOfASiteStayOutOfRecords)
{
    const std::string base = server.url("");
    const std::string withUser = base.substr(0, 7) + "vendor:s3cret-pw@" + base.substr(7);
    siteList = QStringLiteral("#@&S1=") + QString::fromStdString(withUser) + '&';
    for (const bool cache : {false, true}) {
        SCOPED_TRACE(cache ? "cache" : "attribute");
        if (cache && !withoutAttributes()) {
            GTEST_SKIP() << "cannot mount a ramfs here";
        }
        QFile::remove(file());
        stopAtHalf();
        QByteArray record;
        if (cache) {
            const QStringList names = QDir(cacheFolder()).entryList(QDir::Files);
            ASSERT_EQ(names.size(), 1);
            record = readFile(cacheFolder() + '/' + names[0]);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(cacheFolder() + '/' + names[0]).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            ASSERT_EQ(::stat(QFile::encodeName(cacheFolder()).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        } else {
            char buf[1024];
            const ssize_t n = ::getxattr(QFile::encodeName(file()).constData(), "user.veltoweb.resume", buf, sizeof buf);
            ASSERT_GT(n, 0);
            record = QByteArray(buf, static_cast<int>(n));
        }
        EXPECT_FALSE(record.contains("s3cret")) << record.toStdString();
        EXPECT_FALSE(record.contains("vendor")) << record.toStdString();
        EXPECT_TRUE(record.contains(QByteArray::fromStdString(base + kPath))) << record.toStdString();
        const size_t before = server.requests().size();
        completes(original);
        expectTheRestOnly(before, kHalf);
    }
}

// The cache folder is used only when it is the user's own: a symbolic link
// in its place is neither written through nor read, and a record in a folder
// of another user (or a record file of another user) is not trusted; the copy
// is then fetched whole.
TEST_F(ResumeSessionTest, HostileCacheFoldersAreNotUsed)
{
    if (!withoutAttributes())
        GTEST_SKIP() << "cannot mount a ramfs here";
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    QDir().mkpath(configHome.path() + QStringLiteral("/cache/veltoweb"));
    ASSERT_TRUE(QFile::link(elsewhere, cacheFolder()));
    stopAtHalf();
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    size_t before = server.requests().size();
    completes(original);
    std::vector<SeenRequest> seen = fileRequests(before);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].hasHeader("Range"));

    // A real folder holds the record; handed to another user (folder, or file alone), it is not trusted.
    QFile::remove(cacheFolder());
    for (const bool folderToo : {true, false}) {
        SCOPED_TRACE(folderToo ? "folder of another user" : "record file of another user");
        QFile::remove(file());
        stopAtHalf();
        const QStringList names = QDir(cacheFolder()).entryList(QDir::Files);
        ASSERT_EQ(names.size(), 1);
        ASSERT_EQ(::chown(QFile::encodeName(cacheFolder() + '/' + names[0]).constData(), 65534, 65534), 0);
        if (folderToo) {
            ASSERT_EQ(::chown(QFile::encodeName(cacheFolder()).constData(), 65534, 65534), 0);
        }
        before = server.requests().size();
        completes(original);
        seen = fileRequests(before);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_FALSE(seen[0].hasHeader("Range"));
        EXPECT_FALSE(seen[0].hasHeader("If-Range"));
        ASSERT_EQ(::chown(QFile::encodeName(cacheFolder()).constData(), ::geteuid(), ::getegid()), 0);
        QFile::remove(cacheFolder() + '/' + names[0]);
    }
}

namespace {

// Starts `veltoweb serve site` with more options; the port it serves on, or 0.
int startServe(QProcess &serve, const QString &site, const QStringList &more)
{
    serve.start(QStringLiteral(VELTOWEB_BUILD_DIR "/bin/veltoweb"), QStringList{QStringLiteral("serve"), site} + more);
    if (!serve.waitForReadyRead(20000))
        return 0;
    return QString::fromLocal8Bit(serve.readLine()).trimmed().section(':', 2).section('/', 0, 0).toInt();
}

}  // namespace

// `veltoweb serve` as the site: a session killed in the middle of a throttled
// file leaves a copy that the next session, against the server started again
// on the same port, continues from the copy's size (the server's validator
// holds across its restart); only the rest travels, and the file is the served one.
TEST_F(ResumeSessionTest, KilledSessionAgainstServeIsContinued)
{
    const QTemporaryDir siteDir;
    ASSERT_TRUE(QDir().mkpath(siteDir.path() + QStringLiteral("/upd")));
    QFile served(siteDir.path() + QStringLiteral("/upd/F1.BIN"));
    ASSERT_TRUE(served.open(QIODevice::WriteOnly));
    ASSERT_EQ(served.write(original.data(), static_cast<qint64>(original.size())), kSize);
    served.close();

    QProcess throttled;
    const int port = startServe(throttled, siteDir.path(), {QStringLiteral("--rate"), QStringLiteral("2000000")});
    ASSERT_GT(port, 0);
    siteList = QStringLiteral("#@&S1=http://127.0.0.1:%1&").arg(port);
    auto killed = start(original);
    ASSERT_TRUE(fileReaches(kHalf / 2));
    killed->kill();
    killed->wait(10000);
    throttled.terminate();
    ASSERT_TRUE(throttled.waitForFinished(20000));
    const qint64 partial = QFileInfo(file()).size();
    ASSERT_GT(partial, 0);
    ASSERT_LT(partial, kSize);

    QProcess again;
    ASSERT_EQ(startServe(again, siteDir.path(), {QStringLiteral("--port"), QString::number(port)}), port);
    const bool traced = !QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty();
    const QString trace = dir.path() + QStringLiteral("/requests.txt");
    QStringList prefix;
    if (traced)  // the requests as the session sends them
        prefix = QStringList{QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"),
                             QStringLiteral("-e"), QStringLiteral("signal=none"), QStringLiteral("-e"),
                             QStringLiteral("trace=sendto,sendmsg,write,writev"), QStringLiteral("-s"),
                             QStringLiteral("2048"), QStringLiteral("-o"), trace,
                             // LeakSanitizer cannot work under ptrace.
                             QStringLiteral("-E"), QStringLiteral("ASAN_OPTIONS=detect_leaks=0"), QStringLiteral("--")};
    SessionProcess resumed(*folders, configHome.path(), UpdateList({itemFor(original)}), siteList, prefix);
    resumed.closeInput();
    ASSERT_TRUE(resumed.wait(60000));
    again.terminate();
    again.waitForFinished(20000);
    EXPECT_EQ(resumed.exitCode(), 0) << resumed.err().right(2000).toStdString();
    EXPECT_TRUE(resumed.out().contains(QStringLiteral("SUCCESSO@"))) << resumed.out().toStdString();
    EXPECT_TRUE(bytesOnDisk() == QByteArray::fromStdString(original)) << "the file is not the served one";
    EXPECT_EQ(transferredInReport(readFile(folders->download + "/rep.log")), kSize - partial);
    if (traced) {
        const QByteArray requests = readFile(trace);
        EXPECT_TRUE(requests.contains("GET /upd/F1.BIN HTTP/1.1"));
        EXPECT_TRUE(requests.contains("Range: bytes=" + QByteArray::number(partial) + "-\\r\\n"))
            << requests.left(3000).toStdString();
        EXPECT_TRUE(requests.contains("If-Range: \\\"")) << "the server's entity tag";
    }
}
