// The session's rate cap (VeltoWebSetMaxRate): a loopback transfer that would
// take milliseconds is held to the cap. Only a lower bound of its duration is
// asserted, which a slow machine cannot break.
#include "EngineFixture.h"

#include <chrono>

namespace veltoweb::test {
namespace {

constexpr int32_t kSize = 2 << 20;
constexpr int64_t kCap = 512 * 1024;  // 4 s for the file; libcurl's first reads may run a little ahead

TEST_F(EngineTest, TransfersAreHeldToTheCapUntilItIsLifted)
{
    server.serve("/f", Reply::generated(kSize));
    ASSERT_EQ(VeltoWebSetMaxRate(kCap), 0);

    const auto start = std::chrono::steady_clock::now();
    const Outcome o = download(server.url("/f"), path("a"));
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(o.open, 0);
    EXPECT_EQ(o.signalCount, 1u);
    EXPECT_EQ(o.errorFlag, 0);
    EXPECT_EQ(o.bytes, kSize);
    EXPECT_TRUE(contents(path("a")) == TestServer::pattern(kSize));
    EXPECT_GE(secs, 2.0) << "2 MiB at 512 KiB/s came in " << secs << " s";

    // 0 or less lifts the cap, as does the end of the session (a cap of
    // 1 B/s left in place would fail these by the fixture's time limit).
    for (const int64_t lift : {int64_t{0}, int64_t{-1}}) {
        ASSERT_EQ(VeltoWebSetMaxRate(1), 0);
        ASSERT_EQ(VeltoWebSetMaxRate(lift), 0);
        EXPECT_EQ(download(server.url("/f"), path("b")).bytes, kSize) << lift;
    }
    ASSERT_EQ(VeltoWebSetMaxRate(1), 0);
    ASSERT_EQ(VeltoWebEnd(), 0);
    ASSERT_EQ(VeltoWebInit(), 0);
    EXPECT_EQ(download(server.url("/f"), path("c")).bytes, kSize);
}

// A new cap renews libcurl's handle: redirects are followed or refused as
// without a cap, before and after a change (setting the buffer size of a used
// handle made a refused redirect CURLE_BAD_FUNCTION_ARGUMENT and broke
// redirects to another protocol).
TEST_F(EngineTest, RedirectsAreFollowedAndRefusedAcrossCapChanges)
{
    TestServer other;
    other.serve("/f", std::string("elsewhere"));
    server.serve("/r", Reply::redirect(other.url("/f")));
    server.serve("/ftp", Reply::redirect("ftp://127.0.0.1:1/f"));
    for (const int64_t cap : {int64_t{0}, int64_t{64 * 1024}, int64_t{8 * 1024}, int64_t{0}}) {
        ASSERT_EQ(VeltoWebSetMaxRate(cap), 0);
        const Outcome o = download(server.url("/r"), path("r"));
        EXPECT_EQ(o.open, 0) << cap;
        EXPECT_EQ(contents(path("r")), "elsewhere") << cap;
        EXPECT_EQ(VeltoWebOpenUrl(server.url("/ftp").c_str(), path("ftp").c_str()), -1) << cap;
        EXPECT_EQ(VeltoWebGetLastError(), kBadScheme) << cap;
    }
}

}  // namespace
}  // namespace veltoweb::test
