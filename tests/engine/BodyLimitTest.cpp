// The body limit (VeltoWebSetMaxBytes) and a local file that cannot take the
// body: neither lets a server fill the disk.
#include "EngineFixture.h"
#include "FileSizeLimit.h"

#include <cerrno>

namespace veltoweb::test {
namespace {

constexpr int64_t kBlock = 1024;

struct LimitCase {
    const char *name;
    Reply reply;
    int64_t limit;
    int64_t least, most;  // the bytes the file ends with
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

Reply endless()
{
    Reply r;
    r.endless = true;
    return r;
}

class EngineBodyLimitTest : public EngineTest, public ::testing::WithParamInterface<LimitCase> {};

// Past the limit the block in hand is written and the rest refused; the
// transfer ends without the error flag (the caller finds the size wrong).
TEST_P(EngineBodyLimitTest, StopsWritingOnceTheLimitIsPassed)
{
    const LimitCase &c = GetParam();
    server.serve("/f", c.reply);
    ASSERT_EQ(VeltoWebSetMaxBytes(c.limit), 0);
    const std::string file = path("f");

    const Outcome o = download(server.url("/f"), file);

    EXPECT_EQ(o.open, 0);
    EXPECT_EQ(o.signalCount, 1u);
    EXPECT_EQ(o.errorFlag, 0);
    const std::string got = contents(file);
    EXPECT_GE(static_cast<int64_t>(got.size()), c.least);
    EXPECT_LE(static_cast<int64_t>(got.size()), c.most);
    EXPECT_EQ(static_cast<int64_t>(got.size()), o.bytes);
    EXPECT_TRUE(got == TestServer::pattern(static_cast<int64_t>(got.size())));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineBodyLimitTest,
    ::testing::Values(LimitCase{"EndlessBody", endless(), 5000, 5001, 5000 + kBlock},
                      LimitCase{"LongAnnouncedBody", Reply::generated(50 << 20), 3000, 3001, 3000 + kBlock},
                      LimitCase{"AFewBytesLonger", Reply::generated(5010), 5000, 5010, 5010},
                      LimitCase{"ExactlyTheLimit", Reply::generated(5000), 5000, 5000, 5000},
                      // Whole with the headers: written on the caller's thread.
                      LimitCase{"SmallBodyInHand", Reply::generated(3000), 1000, 1001, 1000 + kBlock},
                      LimitCase{"LimitZero", Reply::generated(3000), 0, 1, kBlock},
                      LimitCase{"NoLimit", Reply::generated(300000), -1, 300000, 300000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EngineTest, TheLimitHoldsUntilChangedAndEndClearsIt)
{
    server.serve("/f", Reply::generated(4000));
    ASSERT_EQ(VeltoWebSetMaxBytes(1000), 0);
    EXPECT_LE(download(server.url("/f"), path("a")).bytes, 1000 + kBlock);
    EXPECT_LE(download(server.url("/f"), path("b")).bytes, 1000 + kBlock);
    ASSERT_EQ(VeltoWebSetMaxBytes(-1), 0);
    EXPECT_EQ(download(server.url("/f"), path("c")).bytes, 4000);

    ASSERT_EQ(VeltoWebSetMaxBytes(10), 0);
    ASSERT_EQ(VeltoWebEnd(), 0);
    ASSERT_EQ(VeltoWebInit(), 0);
    EXPECT_EQ(download(server.url("/f"), path("d")).bytes, 4000);
}

// A write that fails (here: past a file-size limit, as on a full disk) ends
// the transfer at once, with the error flag and the errno as the code.
TEST_F(EngineTest, FailedWriteEndsTheTransferWithItsErrno)
{
    constexpr int64_t kBody = 20 << 20;
    server.serve("/big", Reply::generated(kBody));
    Outcome o;
    {
        FileSizeLimit full(100000);
        o = download(server.url("/big"), path("big"));
    }
    EXPECT_EQ(o.open, 0);
    EXPECT_EQ(o.signalCount, 1u);
    EXPECT_EQ(o.errorFlag, -1);
    EXPECT_EQ(VeltoWebGetLastError(), EFBIG);
    // Nowhere near the whole body was received: the transfer ended at the failure.
    EXPECT_LT(o.bytes, kBody / 4);
    EXPECT_EQ(contents(path("big")).size(), 100000u);
}

}  // namespace
}  // namespace veltoweb::test
