// Completion trusts nothing an earlier session left: every copy the journal
// names is checked against this session's list before it is skipped, and the
// journal loses a name whose download failed or was cut short. Whole sessions
// of the real program against the test server.
#include "E2eRun.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>

using namespace veltoweb::e2e;
using veltoweb::test::Reply;

namespace {

QString resultLine(const QByteArray &out) { return QString::fromUtf8(out.left(out.indexOf('\n'))); }

QString hexSha256(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

// Same size and 8-bit sum as b, other bytes.
QByteArray sameSum(QByteArray b)
{
    b[10] = static_cast<char>(b[10] + 5);
    b[20] = static_cast<char>(b[20] - 5);
    return b;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

// Update AGG with A.ZIP (named by the journal) and B.ZIP (not yet received),
// and what stands in A.ZIP's place when "Completarlo" is answered:
//   (a) nothing, (b) a copy cut short, (c) another copy of the same size and
//   8-bit sum (the list carries digests), (d) the old copy of a file the
//   vendor has re-issued with another size and digest; then two sessions:
//   (e) "Riscaricarlo tutto" whose download of A.ZIP fails (DIM),
//   (f) "Riscaricarlo tutto" killed while A.ZIP is half written;
// and the intact copy, which alone is still skipped. Every time A.ZIP that
// the installer is handed is the one the server has now.
TEST_F(E2eTest, CompletionChecksEveryJournalledCopyAgainstThisList)
{
    oneFileAtATime();  // the requests are checked in list order
    const QByteArray oldA = Pattern(3000, 1), newA = Pattern(3500, 2), b = Pattern(1000, 3);
    enum class Before { Intact, Missing, Cut, SameSum, Reissued, FailedRedownload, KilledRedownload };
    const struct Case {
        const char *name;
        Before before;
        bool digests;
    } cases[] = {
        {"intact", Before::Intact, false},
        {"(a) deleted", Before::Missing, false},
        {"(b) cut short", Before::Cut, false},
        {"(c) same size and sum", Before::SameSum, true},
        {"(d) re-issued", Before::Reissued, true},
        {"(e) failed re-download", Before::FailedRedownload, false},
        {"(f) killed re-download", Before::KilledRedownload, false},
    };
    const QString sList = "#@&main=" + url("/s") + "&";

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(downPath).removeRecursively();
        QDir().mkpath(downPath);
        // The file A.ZIP as this session's list gives it (re-issued: another one).
        const QByteArray a = c.before == Before::Reissued ? newA : oldA;
        const QString info = c.digests ? "info sha256=" + hexSha256(a) + "," + hexSha256(b) : QStringLiteral("info");
        const QString uList = "xxxAGG#agg#0#" + info + "#" + Item("A.ZIP", a.size(), Checksum(a), "P", "AAA001", "Primo")
                              + "#" + Item("B.ZIP", b.size(), Checksum(b), "T", "BBB002", "Secondo") + "#@";
        server.serve("/s/agg/A.ZIP", a.toStdString());
        server.serve("/s/agg/B.ZIP", b.toStdString());
        writeFile(downPath + "/part.log", "AGG#A.ZIP\r\n");
        const QString copy = downPath + "/A.ZIP";
        switch (c.before) {
        case Before::Missing: break;
        case Before::Cut: writeFile(copy, oldA.left(1700)); break;
        case Before::SameSum: writeFile(copy, sameSum(oldA)); break;
        default: writeFile(copy, oldA); break;
        }

        if (c.before == Before::FailedRedownload) {
            // The server sends 2000 of 3000 bytes: A.ZIP is DIM, B.ZIP fine.
            server.serve("/s/agg/A.ZIP", oldA.left(2000).toStdString());
            ProgramRun &r = session(uList, sList, "Riscaricarlo tutto\n");
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            const QString first = resultLine(r.out);
            EXPECT_TRUE(Like(first, "SESSIONE@" + SessionStart(first)
                                        + "@PARZIALE@AGG@3,000@{DUR}@A.ZIP@2,000@3,000@DIM@B.ZIP@1,000@1,000@OK"
                                          "@@@$!$@agg@@{DATE}@{HM}@{DATE}@{HM}@main@"));
            // The failed name leaves the journal; the received one joins it.
            EXPECT_EQ(down("part.log"), "AGG#B.ZIP\r\n");
            EXPECT_FALSE(downExists("velto.ok"));
            server.serve("/s/agg/A.ZIP", a.toStdString());
        } else if (c.before == Before::KilledRedownload) {
            // A.ZIP stalls after 1200 bytes; the program is killed there.
            Reply stalled = Reply::bytes(oldA.toStdString());
            stalled.stallAfter = 1200;
            server.serve("/s/agg/A.ZIP", stalled);
            ProgramRun &r = start(uList, sList);
            r.write("Riscaricarlo tutto\n");
            QDeadlineTimer deadline(30000);
            while (QFileInfo(copy).size() != 1200 && !deadline.hasExpired())
                QThread::msleep(20);
            ASSERT_EQ(QFileInfo(copy).size(), 1200);
            r.signal(SIGKILL);
            r.finish();
            server.releaseStalls();
            EXPECT_EQ(down("part.log"), "AGG#A.ZIP\r\n");  // the journal as it was: nothing rewrote it
            server.serve("/s/agg/A.ZIP", a.toStdString());
        }

        const size_t before = server.requests().size();
        ProgramRun &r = session(uList, sList, "Completarlo\n");
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString result = resultLine(r.out);
        const QString ends = "@@@$!$@agg@@{DATE}@{HM}@{DATE}@{HM}@main@";
        if (c.before == Before::Intact) {
            EXPECT_EQ(getsSince(before), std::vector<std::string>{"/s/agg/B.ZIP"});
            EXPECT_TRUE(Like(result, "SESSIONE@" + SessionStart(result)
                                         + "@COMPLETATI@AGG@1,000@{DUR}@B.ZIP@1,000@1,000@OK" + ends));
        } else if (c.before == Before::FailedRedownload) {
            // The journal names only B.ZIP now: A.ZIP is fetched.
            EXPECT_EQ(getsSince(before), std::vector<std::string>{"/s/agg/A.ZIP"});
            EXPECT_TRUE(Like(result, "SESSIONE@" + SessionStart(result)
                                         + "@COMPLETATI@AGG@3,000@{DUR}@A.ZIP@3,000@3,000@OK" + ends));
        } else {
            const std::vector<std::string> both = {"/s/agg/A.ZIP", "/s/agg/B.ZIP"};
            EXPECT_EQ(getsSince(before), both);
            const QString sizeA = c.before == Before::Reissued ? "3,500" : "3,000";
            const QString total = c.before == Before::Reissued ? "4,500" : "4,000";
            EXPECT_TRUE(Like(result, "SESSIONE@" + SessionStart(result) + "@COMPLETATI@AGG@" + total + "@{DUR}@A.ZIP@"
                                         + sizeA + "@" + sizeA + "@OK@B.ZIP@1,000@1,000@OK" + ends));
        }
        EXPECT_EQ(down("A.ZIP"), a);
        EXPECT_EQ(down("B.ZIP"), b);
        EXPECT_EQ(down("LISTA"), "A.ZIP\r\nB.ZIP\r\n");
        EXPECT_TRUE(downExists("velto.ok"));
        EXPECT_EQ(down("part.log"), "");
    }
}

// A journalled copy of a file listed at 2,147,483,647 bytes, checked in 64
// bits: 4,096 bytes longer it is fetched again (here the server has lost it,
// and the run ends on the refused retry, handing off nothing); exactly that
// long it is skipped. The copies are sparse: nothing writes 2 GiB.
TEST_F(E2eTest, CompletionComparesTheLargestSizesInSixtyFourBits)
{
    constexpr qint64 kTop = 2147483647;
    const QString uList = "xxxBIG#big#0#info#" + Item("BIG.BIN", kTop, -1, "P", "BIG001", "Grande") + "#@";
    const QString sList = "#@&main=" + url("/s") + "&";
    server.serve("/s/big/BIG.BIN", Reply::error(404, "gone"));
    for (const qint64 size : {kTop + 4096, kTop}) {
        SCOPED_TRACE(size);
        QDir(downPath).removeRecursively();
        QDir().mkpath(downPath);
        writeFile(downPath + "/part.log", "BIG#BIG.BIN\r\n");
        QFile copy(downPath + "/BIG.BIN");
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        ASSERT_TRUE(copy.resize(size));  // a hole
        copy.close();

        const size_t before = server.requests().size();
        ProgramRun &r = session(uList, sList, "Completarlo\nNo\n");
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString result = resultLine(r.out);
        if (size != kTop) {
            EXPECT_EQ(getsSince(before), std::vector<std::string>{"/s/big/BIG.BIN"});
            EXPECT_TRUE(result.startsWith("INTERRUZIONE:@Scaricamento interrotto a causa di un errore (404, 0x00000194)@"))
                << result.toStdString();
            EXPECT_FALSE(downExists("LISTA"));
            EXPECT_FALSE(downExists("velto.ok"));
        } else {
            EXPECT_TRUE(getsSince(before).empty());
            EXPECT_TRUE(Like(result, "SESSIONE@" + SessionStart(result)
                                         + "@COMPLETATI@BIG@0@{DUR}@@@$!$@big@@{DATE}@{HM}@{DATE}@{HM}@main@"));
            EXPECT_EQ(down("LISTA"), "BIG.BIN\r\n");
            EXPECT_TRUE(downExists("velto.ok"));
        }
        EXPECT_FALSE(result.contains("@-")) << result.toStdString();
    }
}
