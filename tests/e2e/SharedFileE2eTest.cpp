// One name, one file: two updates of a list that name the same file share its
// one copy in the flat download folder. Whole sessions of the real program.
#include "E2eRun.h"

#include <algorithm>

using namespace veltoweb::e2e;
using veltoweb::test::Reply;

// S.DLL is listed by both updates with the same size and sum: it is fetched
// once, by the first; the second checks that copy and hands it off too. The
// second update's folder would answer 404 for it, so a second download of it
// would show (and fail) at once.
TEST_F(E2eTest, FileSharedByTwoUpdatesIsFetchedOnceAndHandedOffByBoth)
{
    const QByteArray dll = Pattern(1000, 1), a = Pattern(500, 2), b = Pattern(700, 3);
    server.serve("/s/u1/S.DLL", dll.toStdString());
    server.serve("/s/u1/A.BIN", a.toStdString());
    server.serve("/s/u2/S.DLL", Reply::error(404, "not here"));
    server.serve("/s/u2/B.BIN", b.toStdString());
    const QString uList = "xxxU1#u1#0#uno#" + Item("S.DLL", dll.size(), Checksum(dll), "P", "DLL001", "Libreria") + "#"
                          + Item("A.BIN", a.size(), Checksum(a), "P", "AAA001", "Primo") + "#@"
                          + "U2#u2#0#due#" + Item("S.DLL", dll.size(), Checksum(dll), "P", "DLL001", "Libreria") + "#"
                          + Item("B.BIN", b.size(), Checksum(b), "T", "BBB001", "Secondo") + "#@";

    ProgramRun &r = session(uList, "#@&main=" + url("/s") + "&");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each once, in whatever order the files fetched ahead went out.
    const std::vector<std::string> gets = {"/s/u1/A.BIN", "/s/u1/S.DLL", "/s/u2/B.BIN"};
    std::vector<std::string> seen = getsSince();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, gets);
    const QString result = QString::fromUtf8(r.out.left(r.out.indexOf('\n')));
    EXPECT_TRUE(Like(result, "SESSIONE@" + SessionStart(result)
                                 + "@SUCCESSO@U1@1,500@{DUR}@S.DLL@1,000@1,000@OK@A.BIN@500@500@OK@"
                                   "@U2@700@{DUR}@S.DLL@1,000@1,000@OK@B.BIN@700@700@OK@@@$!$"
                                   "@u1@@{DATE}@{HM}@{DATE}@{HM}@main@@u2@@{DATE}@{HM}@{DATE}@{HM}@main@"));
    EXPECT_EQ(down("S.DLL"), dll);
    EXPECT_EQ(down("LISTA"), "S.DLL\r\nA.BIN\r\nS.DLL\r\nB.BIN\r\n");
    EXPECT_TRUE(downExists("velto.ok"));
    EXPECT_FALSE(r.err.contains("Ritentare ?"));
}
