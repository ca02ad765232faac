// File-system and process faults around whole sessions of the veltoweb
// program: a file-size limit, a full disk, a folder that turns read-only,
// installer lists that cannot be written, and SIGKILL at random moments.
#include "SessionProcess.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstdio>
#include <unistd.h>

using namespace veltoweb::test;

namespace {

const QByteArray kOldReport = "Sessione del 01/02/2020 10:00:00\r\n================================\r\n\r\n"
                              "   AGG00\r\n\r\n\r\nTermine sessione (ore: 10:00:05)\r\n\r\n\r\n\r\n";
const QByteArray kOldJournal = "AGG00#X.ZIP,Y.ZIP\r\n";

// An earlier block of exactly size bytes (a filler line inside it), so that on
// a tmpfs any append needs a page of its own.
QByteArray oldReportOfSize(int size)
{
    QByteArray r = kOldReport;
    const int at = r.indexOf("   AGG00\r\n") + 10;
    r.insert(at, "   " + QByteArray(size - r.size() - 5, 'x') + "\r\n");
    return r;
}

// Runs a command; true when it exited 0.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The rep.log blocks: each starts with "Sessione del " and ends with the
// closing line and four line ends; false when the text is anything else.
// count takes the number of blocks; broken, on false, the text from the
// first block that is not whole on.
bool wholeBlocks(const QByteArray &rep, int *count = nullptr, QString *broken = nullptr)
{
    static const QRegularExpression block(
        QStringLiteral("\\ASessione del [^\\r\\n]*\\r\\n(?:(?!Sessione del )[^\\n]*\\n)*?"
                       "Termine sessione \\(ore: [^)\\r\\n]*\\)\\r\\n\\r\\n\\r\\n\\r\\n"));
    QString text = QString::fromLatin1(rep);
    int n = 0;
    while (!text.isEmpty()) {
        const QRegularExpressionMatch m = block.match(text);
        if (!m.hasMatch()) {
            if (broken)
                *broken = text;
            return false;
        }
        text.remove(0, m.capturedLength());
        ++n;
    }
    if (count)
        *count = n;
    return true;
}

// part.log rows: "NAME#LIST" CR LF each, nothing else.
bool wholeRows(const QByteArray &journal)
{
    static const QRegularExpression rows(QStringLiteral("\\A(?:[^#\\r\\n]+#[^\\r\\n]*\\r\\n)*\\z"));
    return rows.match(QString::fromLatin1(journal)).hasMatch();
}

class FaultTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        folders = std::make_unique<SessionFolders>(dir.path());
    }
    void TearDown() override
    {
        if (mounted)
            run(QStringLiteral("umount"), {QStringLiteral("-l"), folders->download});
        CoreTest::TearDown();
    }

    void seedOldFiles()
    {
        writeFile(QStringLiteral("down/rep.log"), kOldReport);
        writeFile(QStringLiteral("down/part.log"), kOldJournal);
    }

    // Mounts a tmpfs of kib KiB on the download folder; false when not allowed here.
    bool mountSmallDisk(int kib)
    {
        mounted = run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                QStringLiteral("size=%1k").arg(kib), QStringLiteral("tmpfs"), folders->download});
        return mounted;
    }

    QByteArray down(const QString &name) const { return readFile(folders->download + '/' + name); }

    TestServer server;
    std::unique_ptr<SessionFolders> folders;
    bool mounted = false;
};

// The program with a file-size limit and SIGXFSZ ignored, so a write past the limit fails with EFBIG.
QStringList sizeLimit(qint64 bytes)
{
    return {QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("trap '' XFSZ; exec prlimit --fsize=%1 -- \"$0\" \"$@\"").arg(bytes)};
}

}  // namespace

// A file-size limit below the second file's size: the write past it fails
// (EFBIG), which ends that transfer at once at the retry prompt; its give-up
// ends the run with the error. The report gets a whole new block with the
// good file, the journal its row, and the earlier block and rows stay.
TEST_F(FaultTest, FileSizeLimitEndsAtTheRetryPromptAndKeepsOldFiles)
{
    server.serve("/upd/F0.BIN", Reply::generated(1000));
    server.serve("/upd/F1.BIN", Reply::generated(100000));
    seedOldFiles();
    SessionProcess p(*folders, configHome.path(),
                     UpdateList({QStringLiteral("F0.BIN 1000 -1 P TAGTAG first"), QStringLiteral("F1.BIN 100000 -1 P TAGTAG second")}),
                     SiteList(server), sizeLimit(30000));
    p.closeInput();
    ASSERT_TRUE(p.wait());
    EXPECT_EQ(p.exitCode(), 0) << p.err().right(2000).toStdString();
    EXPECT_EQ(p.err().count(QStringLiteral("Errore 27, 0x0000001B durante lo scaricamento del file F1.BIN\n"
                                           "file troppo grande per il disco\nRitentare ?")), 1)
        << p.err().right(2000).toStdString();
    EXPECT_EQ(p.err().count(QStringLiteral("Ritentare ?")), 1);
    EXPECT_EQ(QFileInfo(folders->download + "/F1.BIN").size(), 30000);
    EXPECT_TRUE(p.out().startsWith(QStringLiteral("INTERRUZIONE:@Scaricamento interrotto a causa di un errore (27, 0x0000001B)@")))
        << p.out().toStdString();
    EXPECT_TRUE(p.out().contains(QStringLiteral("PARZIALE@AGG01@"))) << p.out().toStdString();
    EXPECT_TRUE(p.out().contains(QStringLiteral("F0.BIN@1.000@1.000@OK@")) || p.out().contains(QStringLiteral("F0.BIN@1,000@1,000@OK@")))
        << p.out().toStdString();
    EXPECT_FALSE(p.out().contains(QStringLiteral("F1.BIN"))) << p.out().toStdString();
    const QByteArray rep = down(QStringLiteral("rep.log"));
    EXPECT_TRUE(rep.startsWith(kOldReport));
    EXPECT_TRUE(rep.contains("AGG01"));
    EXPECT_FALSE(rep.contains("F1.BIN"));
    int blocks = 0;
    EXPECT_TRUE(wholeBlocks(rep, &blocks));
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(down(QStringLiteral("part.log")), kOldJournal + "AGG01#F0.BIN\r\n");
    EXPECT_FALSE(QFile::exists(folders->download + "/velto.ok"));
    EXPECT_FALSE(QFile::exists(folders->download + "/LISTA"));
}

// A full disk (a small tmpfs on the download folder): the write that fails
// (ENOSPC) ends the file's transfer at the retry prompt, whose give-up ends
// the run; rep.log cannot take the session's block, so the session fails
// towards the host with error 61 and rep.log keeps exactly its earlier blocks;
// part.log keeps its old bytes and no temporary file is left.
TEST_F(FaultTest, FullDiskKeepsReportAndJournal)
{
    if (!mountSmallDisk(64))
        GTEST_SKIP() << "cannot mount a tmpfs here";
    server.serve("/upd/F0.BIN", Reply::generated(1000));
    server.serve("/upd/F1.BIN", Reply::generated(200000));
    const QByteArray oldReport = oldReportOfSize(4096);
    writeFile(QStringLiteral("down/rep.log"), oldReport);
    writeFile(QStringLiteral("down/part.log"), kOldJournal);
    SessionProcess p(*folders, configHome.path(),
                     UpdateList({QStringLiteral("F0.BIN 1000 -1 P TAGTAG first"), QStringLiteral("F1.BIN 200000 -1 P TAGTAG second")}),
                     SiteList(server));
    p.closeInput();
    ASSERT_TRUE(p.wait());
    EXPECT_EQ(p.exitCode(), 2) << p.err().right(2000).toStdString();
    EXPECT_TRUE(p.err().contains(QStringLiteral("veltoweb: error 61: "))) << p.err().right(2000).toStdString();
    EXPECT_EQ(p.err().count(QStringLiteral("Errore 28, 0x0000001C durante lo scaricamento del file F1.BIN")), 1)
        << p.err().right(2000).toStdString();
    EXPECT_TRUE(p.err().contains(QStringLiteral("\ndisco pieno\n")));
    EXPECT_LT(QFileInfo(folders->download + "/F1.BIN").size(), 200000);
    EXPECT_EQ(down(QStringLiteral("rep.log")), oldReport);
    EXPECT_EQ(down(QStringLiteral("part.log")), kOldJournal);
    EXPECT_EQ(folders->downloadNames(), QStringList({"F0.BIN", "F1.BIN", "part.log", "rep.log"}));
}

// The download folder turns read-only while the second file's answer is on
// its way: that file cannot be created, the retry prompt comes, and the
// session ends; rep.log and part.log keep their bytes.
TEST_F(FaultTest, FolderTurningReadOnlyEndsAtTheRetryPrompt)
{
    if (!run(QStringLiteral("mount"), {QStringLiteral("--bind"), folders->download, folders->download}))
        GTEST_SKIP() << "cannot bind-mount here";
    mounted = true;
    OneFileAtATime(configHome.path());  // the second file is created only once its answer is in
    server.serve("/upd/F0.BIN", Reply::generated(1000));
    Reply held = Reply::generated(5000);
    held.holdHeaders = true;
    server.serve("/upd/F1.BIN", held);
    seedOldFiles();
    SessionProcess p(*folders, configHome.path(),
                     UpdateList({QStringLiteral("F0.BIN 1000 -1 P TAGTAG first"), QStringLiteral("F1.BIN 5000 -1 P TAGTAG second")}),
                     SiteList(server));
    p.closeInput();
    ASSERT_TRUE(SessionProcess::waitFor([&] { return server.requestCount() >= 2; }, 30000));
    ASSERT_TRUE(run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folders->download}));
    server.releaseStalls();
    ASSERT_TRUE(p.wait());
    EXPECT_EQ(p.exitCode(), 0) << p.err().right(2000).toStdString();
    EXPECT_TRUE(p.err().contains(QStringLiteral("\ncartella di sola lettura\nRitentare ?")));
    EXPECT_TRUE(p.out().startsWith(QStringLiteral("INTERRUZIONE:@Scaricamento interrotto a causa di un errore (30, 0x0000001E)@")))
        << p.out().toStdString();  // EROFS
    EXPECT_EQ(down(QStringLiteral("rep.log")), kOldReport);
    EXPECT_EQ(down(QStringLiteral("part.log")), kOldJournal);
    EXPECT_FALSE(QFile::exists(folders->download + "/F1.BIN"));
}

// ELENCO.VRT that cannot be opened (a folder of that name) and LISTA that
// cannot grow (at the file-size limit): both messages, both interruption
// texts (LISTA's first), the lines LISTA held stay.
TEST_F(FaultTest, InstallerListFailuresGiveTheirMessages)
{
    server.serve("/upd/F0.BIN", Reply::generated(1000));
    QDir().mkpath(folders->download + "/ELENCO.VRT");
    const QByteArray oldLista = QByteArray(3000, 'L');
    writeFile(QStringLiteral("down/LISTA"), oldLista);
    SessionProcess p(*folders, configHome.path(), UpdateList({QStringLiteral("F0.BIN 1000 -1 P TAGTAG first")}),
                     SiteList(server), sizeLimit(3000));
    p.closeInput();
    ASSERT_TRUE(p.wait());
    EXPECT_EQ(p.exitCode(), 0) << p.err().right(2000).toStdString();
    const QString err = p.err();
    EXPECT_TRUE(err.contains(QStringLiteral("Errore scrittura 'ELENCO.VRT'"))) << err.right(3000).toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Errore scrittura file 'LISTA'")));
    EXPECT_TRUE(err.contains(QStringLiteral("  numero       : 21")));  // EISDIR
    EXPECT_TRUE(err.contains(QStringLiteral("  numero       : 27")));  // EFBIG
    EXPECT_TRUE(err.contains(QStringLiteral("  aggiornamento: AGG01")));
    EXPECT_TRUE(p.out().startsWith(QStringLiteral("INTERRUZIONE:@Attenzione: problemi nella scrittura del file LISTA@"
                                                  "INTERRUZIONE:@Attenzione: problemi nella scrittura del file VRT@SESSIONE@")))
        << p.out().toStdString();
    EXPECT_EQ(down(QStringLiteral("LISTA")), oldLista);
}

// SIGKILL at random moments of sessions that write part.log and rep.log: the
// journal is always whole rows, rep.log always whole blocks, and a session
// afterwards runs normally.
TEST_F(FaultTest, KilledSessionsLeaveWholeFiles)
{
    Reply slow = Reply::generated(40000);
    slow.rate = 200000;
    server.serve("/upd/G0.BIN", slow);
    server.serve("/upd/G1.BIN", Reply::generated(3000));
    server.serve("/upd/H0.BIN", Reply::generated(2000));
    // AGG01: G0 good, G1 with a wrong checksum, so a journal row is written;
    // AGG02 (folder upd too) arrives whole.
    const QString uList = QStringLiteral("000AGG01#upd#0#i#G0.BIN 40000 -1 P TAGTAG a#G1.BIN 3000 7 P TAGTAG b#@"
                                         "AGG02#upd#0#i#H0.BIN 2000 -1 T TAGTAG c#@");
    const int kRounds = qEnvironmentVariableIntValue("VELTOWEB_KILL_ROUNDS") > 0 ? qEnvironmentVariableIntValue("VELTOWEB_KILL_ROUNDS") : 30;
    QRandomGenerator rng(qEnvironmentVariableIntValue("VELTOWEB_KILL_SEED") ? qEnvironmentVariableIntValue("VELTOWEB_KILL_SEED") : 11);
    // One whole session first: its length sets the range of the kill moments.
    QElapsedTimer whole;
    whole.start();
    {
        SessionProcess p(*folders, configHome.path(), uList, SiteList(server));
        p.closeInput();
        ASSERT_TRUE(p.wait());
        ASSERT_EQ(p.exitCode(), 0);
    }
    const int span = static_cast<int>(whole.elapsed() * 11 / 10) + 1;
    int killedEarly = 0;
    for (int round = 0; round < kRounds; ++round) {
        SessionProcess p(*folders, configHome.path(), uList, SiteList(server));
        p.closeInput();
        QThread::msleep(rng.bounded(span));
        if (p.running()) {
            ++killedEarly;
            p.kill();
        }
        p.wait(30000);
        const QByteArray journal = down(QStringLiteral("part.log"));
        const QByteArray rep = down(QStringLiteral("rep.log"));
        ASSERT_TRUE(wholeRows(journal)) << "round " << round << ": " << journal.toStdString();
        QString broken;
        ASSERT_TRUE(wholeBlocks(rep, nullptr, &broken))
            << "round " << round << ", from the first block that is not whole on:\n" << broken.left(3000).toStdString();
        for (const QByteArray &row : journal.split('\n')) {
            if (!row.isEmpty()) {
                ASSERT_EQ(row, "AGG01#G0.BIN\r") << "round " << round;
            }
        }
    }
    std::fprintf(stderr, "[ kill    ] %d of %d sessions killed before their end (moments up to %d ms)\n", killedEarly, kRounds, span);

    // The next session runs normally.
    server.serve("/upd/G1.BIN", Reply::generated(3000));
    SessionProcess last(*folders, configHome.path(), uList, SiteList(server));
    last.closeInput();
    ASSERT_TRUE(last.wait());
    EXPECT_EQ(last.exitCode(), 0);
    EXPECT_TRUE(last.out().contains(QStringLiteral("SUCCESSO@AGG02@"))) << last.out().toStdString();
    int blocks = 0;
    EXPECT_TRUE(wholeBlocks(down(QStringLiteral("rep.log")), &blocks));
    EXPECT_GE(blocks, 1);
    for (const QString &name : folders->downloadNames())
        EXPECT_FALSE(name.endsWith(QLatin1String(".tmp"))) << name.toStdString();
}
