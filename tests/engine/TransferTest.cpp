// The worker's side: bodies written whole, stop requests, failures mid-body.
#include "EngineFixture.h"

#include <cerrno>

namespace veltoweb::test {
namespace {

// Parameterised by the body size in bytes. Each size is served as generated pattern bytes and must
// arrive whole, with exactly one signal and no error flag.
class EngineBodyTest : public EngineTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(EngineBodyTest, WritesTheWholeBodyAndSignalsOnce)
{
    const int64_t size = GetParam();
    server.serve("/f.bin", Reply::generated(size));
    const std::string file = path("f.bin");

    const Outcome o = download(server.url("/f.bin"), file);

    EXPECT_EQ(o.open, 0);
    EXPECT_EQ(o.read, 0);
    EXPECT_EQ(o.signalCount, 1u);
    EXPECT_EQ(o.bytes, size);
    EXPECT_EQ(o.errorFlag, 0);
    const std::string got = contents(file);
    // The size is asserted first because the comparison below is a plain bool inside EXPECT_TRUE:
    // on a mismatch it prints only its message, never the bytes or where they differ.
    ASSERT_EQ(static_cast<int64_t>(got.size()), size);
    EXPECT_TRUE(got == TestServer::pattern(size)) << "body differs from what was served";
}

// Empty, one block, exactly two blocks, a block and a byte, and a few MB.
INSTANTIATE_TEST_SUITE_P(Sizes, EngineBodyTest, ::testing::Values(0, 1024, 2048, 1025, 3 * 1024 * 1024 + 7));

// The server sends 1500 bytes and then keeps the connection silent, so the worker is blocked
// waiting for data when the close comes. The close must still return within 500 ms, keep all 1500
// bytes counted without an error flag, and raise the event once.
TEST_F(EngineTest, CloseWhileAReadWaitsKeepsEveryBlockReceived)
{
    // 1500 bytes come, then nothing: the worker is waiting for data.
    Reply r = Reply::generated(100000);
    r.stallAfter = 1500;
    server.serve("/stall", r);
    const std::string file = path("stall.bin");
    ASSERT_EQ(VeltoWebOpenUrl(server.url("/stall").c_str(), file.c_str()), 0);
    ASSERT_EQ(VeltoWebReadFile(event), 0);
    ASSERT_TRUE(waitForBytes(1500));

    const auto start = std::chrono::steady_clock::now();
    closeUrl();
    const auto took = std::chrono::steady_clock::now() - start;

    // A dead connection does not hold the stop request back.
    EXPECT_LT(took, std::chrono::milliseconds(500));
    // Seeded with 7 so that reading back 0 proves VeltoWebGetBytesRead wrote the flag rather than
    // leaving it.
    int32_t err = 7;
    EXPECT_EQ(VeltoWebGetBytesRead(&err), 1500);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(drainEvent(), 1u);
    EXPECT_TRUE(contents(file) == TestServer::pattern(1500));
}

// At 64 KiB/s the 2 MiB body would take about 32 s, so the close lands mid-transfer. Whatever was
// counted must equal the file's size, and those bytes must be a prefix of the pattern.
TEST_F(EngineTest, CloseDuringAFlowingTransferLeavesTheFileEqualToTheCount)
{
    Reply r = Reply::generated(2 * 1024 * 1024);
    r.rate = 64 * 1024;
    server.serve("/slow", r);
    const std::string file = path("slow.bin");
    ASSERT_EQ(VeltoWebOpenUrl(server.url("/slow").c_str(), file.c_str()), 0);
    ASSERT_EQ(VeltoWebReadFile(event), 0);
    ASSERT_TRUE(waitForBytes(5000));

    closeUrl();

    int32_t err = 7;
    const int32_t bytes = VeltoWebGetBytesRead(&err);
    EXPECT_EQ(err, 0);
    EXPECT_LT(bytes, 2 * 1024 * 1024);
    const std::string got = contents(file);
    EXPECT_EQ(static_cast<int32_t>(got.size()), bytes);
    EXPECT_TRUE(got == TestServer::pattern(static_cast<int64_t>(got.size())));
    EXPECT_EQ(drainEvent(), 1u);
}

// Once the worker has signalled, closing returns 0 at once and can be repeated; no further signal
// follows the one waitEvent took.
TEST_F(EngineTest, CloseAfterTheWorkerEndedReturnsZeroAtOnce)
{
    server.serve("/a", std::string("hello"));
    ASSERT_EQ(VeltoWebOpenUrl(server.url("/a").c_str(), path("a").c_str()), 0);
    ASSERT_EQ(VeltoWebReadFile(event), 0);
    ASSERT_EQ(waitEvent(), 1u);

    EXPECT_EQ(VeltoWebCloseUrl(), 0);
    EXPECT_EQ(VeltoWebCloseUrl(), 0);
    EXPECT_EQ(contents(path("a")), "hello");
    EXPECT_EQ(drainEvent(), 0u);
}

// A URL that was opened but never read: closing it leaves the truncated file empty and frees the
// session for the next download.
TEST_F(EngineTest, OpenWithoutReadThenCloseReleasesTheUrl)
{
    server.serve("/a", std::string("hello"));
    server.serve("/b", std::string("world"));
    ASSERT_EQ(VeltoWebOpenUrl(server.url("/a").c_str(), path("a").c_str()), 0);
    EXPECT_EQ(VeltoWebCloseUrl(), 0);
    EXPECT_EQ(contents(path("a")), "");
    EXPECT_EQ(download(server.url("/b"), path("b")).bytes, 5);
    EXPECT_EQ(contents(path("b")), "world");
}

// Failures after the open: the file keeps what arrived, the flag tells.
struct MidBodyFailure {
    const char *name;
    Reply reply;
    // The error VeltoWebGetLastError must report once the flag is set.
    int32_t code;
    int64_t atMost;  // bytes that can have arrived
};

void PrintTo(const MidBodyFailure &f, std::ostream *os) { *os << f.name; }

class EngineMidBodyFailureTest : public EngineTest, public ::testing::WithParamInterface<MidBodyFailure> {};

// The opening succeeds and the failure shows only through the error flag (-1) and the last error.
// The file holds exactly the counted bytes, a pattern prefix of at most atMost.
TEST_P(EngineMidBodyFailureTest, ReportsThroughTheErrorFlag)
{
    const MidBodyFailure &c = GetParam();
    server.serve("/f", c.reply);
    const std::string file = path("f");

    const Outcome o = download(server.url("/f"), file);

    EXPECT_EQ(o.open, 0);
    EXPECT_EQ(o.signalCount, 1u);
    EXPECT_EQ(o.errorFlag, -1);
    EXPECT_EQ(VeltoWebGetLastError(), c.code);
    EXPECT_LE(o.bytes, c.atMost);
    const std::string got = contents(file);
    EXPECT_EQ(static_cast<int32_t>(got.size()), o.bytes);
    EXPECT_TRUE(got == TestServer::pattern(static_cast<int64_t>(got.size())));
}

// Announces 10000 bytes but sends only 3000, so the body ends short after a successful open.
Reply shortBody()
{
    Reply r = Reply::generated(3000);
    r.contentLength = 10000;
    return r;
}

// Resets the connection after 3000 of the 100000 bytes.
Reply resetBody()
{
    Reply r = Reply::generated(100000);
    r.resetAfter = 3000;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineMidBodyFailureTest,
    ::testing::Values(MidBodyFailure{"ShorterThanAnnounced", shortBody(), kBodyShort, 3000},
                      MidBodyFailure{"ConnectionReset", resetBody(), kConnectionReset, 3000}),
    [](const auto &info) { return std::string(info.param.name); });

// The open truncates an existing file before any body byte is read. With 5000 bytes announced and
// none sent, the read fails with kBodyShort, 0 bytes are counted, and the file stays empty.
TEST_F(EngineTest, ExistingFileIsEmptiedEvenWhenTheFirstReadFails)
{
    const std::string file = path("old.bin");
    { std::ofstream(file) << "previous content"; }
    Reply r = Reply::generated(0);
    r.contentLength = 5000;  // announces a body that never comes
    server.serve("/f", r);

    ASSERT_EQ(VeltoWebOpenUrl(server.url("/f").c_str(), file.c_str()), 0);
    EXPECT_EQ(contents(file), "");
    ASSERT_EQ(VeltoWebReadFile(event), 0);
    EXPECT_EQ(waitEvent(), 1u);
    int32_t err = 0;
    EXPECT_EQ(VeltoWebGetBytesRead(&err), 0);
    EXPECT_EQ(err, -1);
    EXPECT_EQ(VeltoWebGetLastError(), kBodyShort);
    EXPECT_EQ(contents(file), "");
}

// After a failed download (3000 bytes, flag -1), the next VeltoWebReadFile resets both counters.
// Right after it the flag is 0 and at most 10 bytes are counted, and the count reaches 10 once the
// worker signals.
TEST_F(EngineTest, ReadFileClearsTheCountersOfThePreviousFile)
{
    server.serve("/bad", shortBody());
    server.serve("/good", Reply::generated(10));
    download(server.url("/bad"), path("bad"));
    int32_t err = 0;
    ASSERT_EQ(VeltoWebGetBytesRead(&err), 3000);
    ASSERT_EQ(err, -1);

    ASSERT_EQ(VeltoWebOpenUrl(server.url("/good").c_str(), path("good").c_str()), 0);
    ASSERT_EQ(VeltoWebReadFile(event), 0);
    const int32_t first = VeltoWebGetBytesRead(&err);
    EXPECT_EQ(err, 0);
    EXPECT_LE(first, 10);
    waitEvent();
    EXPECT_EQ(VeltoWebGetBytesRead(&err), 10);
}

TEST_F(EngineTest, CallsOutOfOrderFailCleanly)
{
    int32_t err = 0;
    // No URL open.
    EXPECT_EQ(VeltoWebReadFile(event), -1);
    EXPECT_EQ(VeltoWebGetLastError(), EBADF);
    EXPECT_EQ(VeltoWebCloseUrl(), 0);
    // Called with a null flag pointer: the test requires only that this returns.
    VeltoWebGetBytesRead(nullptr);

    // A second worker while one runs, and a new URL while it runs.
    Reply r = Reply::generated(100000);
    r.stallAfter = 10;
    server.serve("/stall", r);
    server.serve("/b", std::string("b"));
    ASSERT_EQ(VeltoWebOpenUrl(server.url("/stall").c_str(), path("s").c_str()), 0);
    ASSERT_EQ(VeltoWebReadFile(event), 0);
    ASSERT_TRUE(waitForBytes(10));
    // With the worker blocked after 10 bytes, both a second read and a new open are refused with
    // EBUSY. The running transfer keeps its count.
    EXPECT_EQ(VeltoWebReadFile(event), -1);
    EXPECT_EQ(VeltoWebGetLastError(), EBUSY);
    EXPECT_EQ(VeltoWebOpenUrl(server.url("/b").c_str(), path("b").c_str()), -1);
    EXPECT_EQ(VeltoWebGetLastError(), EBUSY);
    // The refused open must not create its target file.
    EXPECT_FALSE(exists(path("b")));
    EXPECT_EQ(VeltoWebGetBytesRead(&err), 10);

    // Ending the session with the worker still running stops it first.
    EXPECT_EQ(VeltoWebEnd(), 0);
    EXPECT_EQ(drainEvent(), 1u);
    EXPECT_EQ(contents(path("s")).size(), 10u);
    ASSERT_EQ(VeltoWebInit(), 0);
}

}  // namespace
}  // namespace veltoweb::test
