// A whole session under strace: every downloaded file reaches the disk
// (fsync, or one syncfs for an update of many files) before ELENCO.VRT and
// LISTA name it, and those two and the folder before velto.ok is created.
#include "SessionProcess.h"

#include <QFile>
#include <QStandardPaths>

using namespace veltoweb::test;

namespace {

class DurabilityTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        folders = std::make_unique<SessionFolders>(dir.path());
    }

    // Runs a session of one update of count files of 1000 bytes under strace;
    // returns the trace's lines (fd arguments shown with their paths).
    QStringList tracedSession(int count)
    {
        QStringList items;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("F%1.BIN").arg(i);
            server.serve("/upd/" + name.toStdString(), Reply::generated(1000));
            items << QStringLiteral("%1 1000 %2 P TAGTAG file").arg(name).arg(patternChecksum());
        }
        const QString trace = dir.path() + QStringLiteral("/trace.txt");
        QFile::remove(trace);
        SessionProcess p(*folders, configHome.path(), UpdateList(items), SiteList(server),
                         {QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-y"),
                          QStringLiteral("-e"), QStringLiteral("signal=none"), QStringLiteral("-e"),
                          QStringLiteral("trace=fsync,fdatasync,syncfs,openat"), QStringLiteral("-o"), trace,
                          // LeakSanitizer cannot work under ptrace: a sanitized build checks no leaks here.
                          QStringLiteral("-E"), QStringLiteral("ASAN_OPTIONS=detect_leaks=0"), QStringLiteral("--")});
        p.closeInput();
        EXPECT_TRUE(p.wait(60000)) << "the session hangs";
        EXPECT_EQ(p.exitCode(), 0) << p.err().right(2000).toStdString();
        EXPECT_TRUE(p.out().contains(QStringLiteral("SUCCESSO@"))) << p.out().toStdString();
        return QString::fromUtf8(readFile(trace)).split(QLatin1Char('\n'));
    }

    static int patternChecksum()
    {
        int sum = 0;
        for (unsigned char c : TestServer::pattern(1000))
            sum = (sum + c) % 256;
        return sum;
    }

    // The first line holding every one of words, or -1.
    static int lineOf(const QStringList &trace, const QStringList &words, int from = 0)
    {
        for (int i = from; i < trace.size(); ++i) {
            bool all = true;
            for (const QString &w : words)
                all = all && trace[i].contains(w);
            if (all)
                return i;
        }
        return -1;
    }

    std::unique_ptr<SessionFolders> folders;
    TestServer server;
};

}  // namespace

TEST_F(DurabilityTest, FilesReachTheDiskBeforeTheHandOffNamesThem)
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "strace is not installed";
    const QString down = folders->download;
    for (const int count : {3, 40}) {
        SCOPED_TRACE(count);
        for (const QString &n : folders->downloadNames())
            QFile::remove(down + '/' + n);
        const QStringList trace = tracedSession(count);
        const int elenco = lineOf(trace, {QStringLiteral("openat("), down + QStringLiteral("/ELENCO.VRT\""), QStringLiteral("O_APPEND")});
        const int ok = lineOf(trace, {QStringLiteral("openat("), down + QStringLiteral("/velto.ok\""), QStringLiteral("O_CREAT")});
        ASSERT_GE(elenco, 0);
        ASSERT_GT(ok, elenco);
        if (count > 16) {
            const int whole = lineOf(trace, {QStringLiteral("syncfs(")});
            ASSERT_GE(whole, 0);
            EXPECT_LT(whole, elenco);
        } else {
            for (int i = 0; i < count; ++i) {
                const int flushed = lineOf(trace, {QStringLiteral("fsync("), down + QStringLiteral("/F%1.BIN>").arg(i)});
                ASSERT_GE(flushed, 0) << i;
                EXPECT_LT(flushed, elenco) << i;
            }
        }
        // The folder after the files and before ELENCO.VRT (syncfs holds it); ELENCO.VRT, LISTA and the
        // folder again before velto.ok.
        if (count <= 16) {
            const int folderBefore = lineOf(trace, {QStringLiteral("fsync("), down + QStringLiteral(">)")});
            ASSERT_GE(folderBefore, 0);
            EXPECT_LT(folderBefore, elenco);
        }
        for (const QString &end : {down + QStringLiteral("/ELENCO.VRT>"), down + QStringLiteral("/LISTA>")}) {
            const int flushed = lineOf(trace, {QStringLiteral("fsync("), end}, elenco);
            ASSERT_GE(flushed, 0) << end.toStdString();
            EXPECT_LT(flushed, ok) << end.toStdString();
        }
        const int folderAfter = lineOf(trace, {QStringLiteral("fsync("), down + QStringLiteral(">)")}, elenco);
        ASSERT_GE(folderAfter, 0);
        EXPECT_LT(folderAfter, ok);
    }
}
