// Whole sessions of the veltoweb program with update lists that would write
// the session's own files, collide on a case-insensitive installer, or split
// and forge the records of part.log, ELENCO.VRT, LISTA, rep.log and the result
// string. Each fails with 5 before anything is requested or written.
#include "SessionProcess.h"

#include <QFile>

using namespace veltoweb::test;

namespace {

// One update U1 in folder upd with the given file items.
QString list(const QString &items, const QString &head = QStringLiteral("U1#upd#0#i#"))
{
    // The list is "000", the update head, the items and a closing "@"; list(ok), for example,
    // gives "000U1#upd#0#i#A.BIN 10 -1 P TAGTAG Uno#@".
    return QStringLiteral("000") + head + items + QStringLiteral("@");
}

class HostileListTest : public CoreTest {};

}  // namespace

TEST_F(HostileListTest, UnsafeNamesAndTextsFailBeforeAnyRequestOrWrite)
{
    // A safe item, put first where the bad name must be the second item, as with a.bin, which
    // differs from A.BIN only in case.
    const QString ok = QStringLiteral("A.BIN 10 -1 P TAGTAG Uno#");
    const struct {
        QString uList;
        const char *error;  // expected start of standard error
        // When left null, the case uses the default site list built in the loop.
        const char *sList = nullptr;
    } cases[] = {
        {list(ok + QStringLiteral("part.log 10 -1 P TAGTAG x#")), "veltoweb: error 5: update list, entry 1, file item 2: unsafe file name \"part.log\""},
        {list(QStringLiteral("Rep.Log 10 -1 P TAGTAG x#")), "veltoweb: error 5: update list, entry 1, file item 1: unsafe file name \"Rep.Log\""},
        {list(QStringLiteral("velto.ok 10 -1 P TAGTAG x#")), "veltoweb: error 5: update list, entry 1, file item 1: unsafe file name"},
        {list(QStringLiteral("elenco.vrt 10 -1 P TAGTAG x#")), "veltoweb: error 5: update list, entry 1, file item 1: unsafe file name"},
        {list(QStringLiteral("LISTA 10 -1 P TAGTAG x#")), "veltoweb: error 5: update list, entry 1, file item 1: unsafe file name"},
        {list(QStringLiteral("part.log.4242.0.tmp 10 -1 P TAGTAG x#")), "veltoweb: error 5: update list, entry 1, file item 1: unsafe file name"},
        {list(ok + QStringLiteral("a.bin 10 -1 P TAGTAG x#")), "veltoweb: error 5: update list, entry 1, file item 2: unsafe file name \"a.bin\" (differs only in case"},
        {list(QStringLiteral("A,B.BIN 10 -1 P TAGTAG x#")), "veltoweb: error 5: update list, entry 1, file item 1: unsafe file name \"A,B.BIN\""},
        {list(QStringLiteral("\u0416.BIN 10 -1 P TAGTAG x#")), "veltoweb: error 5: update list, entry 1, file item 1: unsafe file name"},
        {list(QStringLiteral("A.BIN 10 -1 P TAGTAG one\r\nLISTA#")), "veltoweb: error 5: update list, entry 1, file item 1: unsafe description \"one??LISTA\""},
        {list(QStringLiteral("A.BIN 10 -1 P TAG\tAG x#")), "veltoweb: error 5: update list, entry 1, file item 1: unsafe tag"},
        {list(QStringLiteral("A.BIN 10 -1 P TAGTAG x$!$y#")), "veltoweb: error 5: update list, entry 1, file item 1: unsafe description"},
        {list(ok, QStringLiteral("U1$!$SESSIONE#upd#0#i#")), "veltoweb: error 5: update list, entry 1: unsafe update name \"U1$!$SESSIONE\""},
        {list(ok, QStringLiteral("U1\r\nAGG9#upd#0#i#")), "veltoweb: error 5: update list, entry 1: unsafe update name"},
        {list(ok, QStringLiteral("U1#upd\n#0#i#")), "veltoweb: error 5: update list, entry 1: unsafe folder"},
        {list(ok), "veltoweb: error 5: site list, item 1: unsafe site name \"S@1\"", "#@&S@1=URL&"},
    };
    // A.BIN is served so that an accepted list could fetch it; even so, the request count must
    // stay 0.
    TestServer server;
    SessionFolders folders(dir.path());
    const QByteArray old = "OLD#X.BIN\r\n";
    // The session's files hold old bytes beforehand, so any append, truncation or rewrite would
    // change the snapshot taken next.
    for (const char *n : {"part.log", "rep.log", "LISTA", "ELENCO.VRT"}) {
        QFile f(folders.download + '/' + QLatin1String(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    // Both snapshots are taken once, so each case is compared with the state before all of the
    // cases.
    const auto before = folders.downloadFiles();
    const QStringList outside = folders.outsideDownload();
    server.serve("/upd/A.BIN", Reply::generated(10));

    for (const auto &c : cases) {
        SCOPED_TRACE(c.uList.toStdString());
        // URL is replaced by the server's address; of the default list and the one list given by a
        // case, only "S@1" is an unsafe site name.
        QString sList = c.sList ? QString::fromLatin1(c.sList) : QStringLiteral("#@&S1=URL&");
        sList.replace(QStringLiteral("URL"), QString::fromStdString(server.url("")));
        SessionProcess p(folders, configHome.path(), c.uList, sList);
        p.closeInput();
        ASSERT_TRUE(p.wait(60000));
        // Every case exits with 2, prints nothing on standard output and must start standard error
        // with its own message.
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.out().isEmpty()) << p.out().toStdString();
        EXPECT_TRUE(p.err().startsWith(QString::fromUtf8(c.error))) << p.err().toStdString();
        // Rejection must come before any request and before any write, whether inside the download
        // folder or outside it.
        EXPECT_EQ(server.requestCount(), 0);
        EXPECT_TRUE(folders.downloadFiles() == before) << "the download folder changed";
        EXPECT_EQ(folders.outsideDownload(), outside);
    }
}
