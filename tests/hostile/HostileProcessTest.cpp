// The veltoweb program among other processes: a second session on a download
// folder that one is using, and standard streams that are closed, full, or
// closed by their reader while a session runs.
#include "SessionProcess.h"

#include <QDir>
#include <QFile>

using namespace veltoweb::test;

namespace {

class HostileProcessTest : public ListedFilesTest {
protected:
    QString work(const QString &name) const { return folders->work + '/' + name; }

    // What a clean AGG01 session leaves: both files whole and the session's files.
    void expectCleanSessionFiles()
    {
        EXPECT_EQ(readFile(down(QStringLiteral("F0.BIN"))), QByteArray::fromStdString(TestServer::pattern(1000)));
        EXPECT_EQ(readFile(down(QStringLiteral("F1.BIN"))), QByteArray::fromStdString(TestServer::pattern(1000)));
        EXPECT_EQ(readFile(down(QStringLiteral("LISTA"))), QByteArray("F0.BIN\r\nF1.BIN\r\n"));
        EXPECT_EQ(readFile(down(QStringLiteral("ELENCO.VRT"))).size(), 110);
        EXPECT_TRUE(readFile(down(QStringLiteral("rep.log"))).contains("Aggiornamenti scaricati con SUCCESSO:"));
        EXPECT_TRUE(QFile::exists(down(QStringLiteral("velto.ok"))));
    }
};

QStringList shell(const QString &script) { return {QStringLiteral("sh"), QStringLiteral("-c"), script}; }

}  // namespace

// A second session on a folder that a first one holds (its answer stalled)
// fails at once with 70 naming the folder, asks the server nothing and writes
// nothing; the first then ends normally and no journal row is lost.
TEST_F(HostileProcessTest, SecondSessionOnAFolderInUseFailsWith70)
{
    Reply held = Reply::generated(1000);
    held.holdHeaders = true;
    server.serve("/upd/G0.BIN", held);
    const QByteArray oldJournal = "OLD#X.ZIP\r\n";
    writeFile(QStringLiteral("down/part.log"), oldJournal);
    OneFileAtATime(configHome.path());  // the first session asks for one file while it holds the folder

    SessionProcess first(*folders, configHome.path(), PartialUpdateList(), SiteList(server));
    first.closeInput();
    ASSERT_TRUE(SessionProcess::waitFor([&] { return server.requestCount() >= 1; }, 30000));
    const auto during = folders->downloadFiles();

    SessionProcess second(*folders, configHome.path(), CleanUpdateList(), SiteList(server));
    second.closeInput();
    ASSERT_TRUE(second.wait(30000));
    EXPECT_EQ(second.exitCode(), 2);
    EXPECT_TRUE(second.out().isEmpty()) << second.out().toStdString();
    EXPECT_EQ(second.err().toStdString(),
              QStringLiteral("veltoweb: error 70: The download folder '%1' is in use by another session.\n")
                  .arg(folders->download).toStdString());
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(folders->downloadFiles() == during) << "the second session wrote";

    server.releaseStalls();
    ASSERT_TRUE(first.wait(60000));
    EXPECT_EQ(first.exitCode(), 0) << first.err().right(2000).toStdString();
    EXPECT_TRUE(first.out().contains(QStringLiteral("PARZIALE@AGG02@"))) << first.out().toStdString();
    EXPECT_EQ(readFile(down(QStringLiteral("part.log"))), oldJournal + "AGG02#G0.BIN\r\n");

    // The folder is free again once the first session is over.
    SessionProcess third(*folders, configHome.path(), CleanUpdateList(), SiteList(server));
    third.closeInput();
    ASSERT_TRUE(third.wait(60000));
    EXPECT_EQ(third.exitCode(), 0) << third.err().right(2000).toStdString();
    expectCleanSessionFiles();
}

// Standard streams closed or full from the start: a result that cannot be
// written gives 2 and a message, never 0; a closed descriptor never becomes a
// file of the session (the prompts would land in it).
TEST_F(HostileProcessTest, ClosedOrFullStandardStreamsAtStart)
{
    const struct {
        const char *what, *redirect;
        int exitCode;
        bool result;  // the result line reaches standard output
    } cases[] = {
        {"standard output on /dev/full", ">/dev/full", 2, false},
        {"standard output closed", ">&-", 2, false},
        {"standard error closed", "2>&-", 0, true},
        {"standard input closed", "<&-", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folders->download).removeRecursively();
        QDir().mkpath(folders->download);
        SessionProcess p(*folders, configHome.path(), CleanUpdateList(), SiteList(server),
                         shell(QStringLiteral("exec \"$0\" \"$@\" %1").arg(QLatin1String(c.redirect))));
        p.closeInput();
        ASSERT_TRUE(p.wait(60000));
        EXPECT_FALSE(p.crashed());
        EXPECT_EQ(p.exitCode(), c.exitCode) << p.err().toStdString();
        if (c.result) {
            EXPECT_TRUE(p.out().startsWith(QStringLiteral("SESSIONE@"))) << p.out().toStdString();
            EXPECT_TRUE(p.out().contains(QStringLiteral("SUCCESSO@AGG01@")));
        } else {
            EXPECT_TRUE(p.err().contains(QStringLiteral("veltoweb: cannot write to standard output: "))) << p.err().toStdString();
        }
        expectCleanSessionFiles();
    }
}

// The reader of standard error (and of standard output) goes away while the
// session waits for an answer: the session still completes and writes its
// files; a result that could no longer be written gives 2.
TEST_F(HostileProcessTest, StreamsClosedByTheirReaderMidSession)
{
    const QString reader = QStringLiteral("{ head -c 1 >/dev/null; exec 0<&-; touch '%1'; }").arg(work("closed"));
    const QString status = QStringLiteral("{ \"$0\" \"$@\"; echo $? >'%1'; }").arg(work("rc"));
    const struct {
        const char *what;
        QString script;
        int exitCode;
        bool result;
    } cases[] = {
        {"standard error", QStringLiteral("{ %1 2>&1 >&3 | %2; } 3>&1").arg(status, reader), 0, true},
        {"standard output and error", QStringLiteral("%1 2>&1 | %2").arg(status, reader), 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folders->download).removeRecursively();
        QDir().mkpath(folders->download);
        QFile::remove(work("closed"));
        QFile::remove(work("rc"));
        Reply held = Reply::generated(1000);
        held.holdHeaders = true;
        TestServer stalling;
        stalling.serve("/upd/F0.BIN", held);
        stalling.serve("/upd/F1.BIN", Reply::generated(1000));

        SessionProcess p(*folders, configHome.path(), CleanUpdateList(), SiteList(stalling), shell(c.script));
        p.closeInput();
        ASSERT_TRUE(SessionProcess::waitFor([&] { return QFile::exists(work("closed")); }, 30000))
            << "nothing reached the reader";
        stalling.releaseStalls();
        ASSERT_TRUE(p.wait(60000));
        EXPECT_EQ(readFile(work("rc")).trimmed(), QByteArray::number(c.exitCode)) << "a signal ended the program";
        if (c.result) {
            EXPECT_TRUE(p.out().contains(QStringLiteral("SUCCESSO@AGG01@"))) << p.out().toStdString();
        }
        expectCleanSessionFiles();
    }
}
