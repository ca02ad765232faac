// A silent server fails the transfer after the idle timeout (1 s in this
// build of the engine, 60 s in the library) instead of holding it for ever.
#include "EngineFixture.h"

namespace veltoweb::test {
namespace {

constexpr int32_t kTimedOut = 12028;  // CURLE_OPERATION_TIMEDOUT

TEST_F(EngineTest, OpenFailsWhenTheAnswerNeverComes)
{
    Reply r = Reply::bytes("late");
    r.holdHeaders = true;
    server.serve("/silent", r);
    EXPECT_EQ(VeltoWebOpenUrl(server.url("/silent").c_str(), path("f").c_str()), -1);
    EXPECT_EQ(VeltoWebGetLastError(), kTimedOut);
    EXPECT_FALSE(exists(path("f")));
}

TEST_F(EngineTest, BodyThatStopsComingFailsTheTransfer)
{
    Reply r = Reply::generated(100000);
    r.stallAfter = 3000;
    server.serve("/stall", r);
    const Outcome o = download(server.url("/stall"), path("f"));
    EXPECT_EQ(o.open, 0);
    EXPECT_EQ(o.signalCount, 1u);
    EXPECT_EQ(o.errorFlag, -1);
    EXPECT_EQ(o.bytes, 3000);
    EXPECT_EQ(VeltoWebGetLastError(), kTimedOut);
    EXPECT_TRUE(contents(path("f")) == TestServer::pattern(3000));
}

TEST_F(EngineTest, SlowButSteadyBodyIsNotCutOff)
{
    Reply r = Reply::generated(6000);
    r.rate = 3000;  // two seconds in all, never a second without data
    server.serve("/slow", r);
    const Outcome o = download(server.url("/slow"), path("f"));
    EXPECT_EQ(o.errorFlag, 0);
    EXPECT_EQ(o.bytes, 6000);
}

}  // namespace
}  // namespace veltoweb::test
