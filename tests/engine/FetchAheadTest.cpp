// Transfers fetched ahead: several at once beside the one transfer, files
// created new only, failures and ends as the calling order says.
#include "EngineFixture.h"

#include <cerrno>
#include <vector>

namespace veltoweb::test {

namespace {

struct Status {
    int64_t bytes = -1;
    int32_t phase = -1;
    int32_t error = -1;
};

Status statusOf(int32_t id)
{
    Status s;
    EXPECT_EQ(VeltoWebPrefetchStatus(id, &s.bytes, &s.phase, &s.error), 0);
    return s;
}

}  // namespace

class EngineFetchAheadTest : public EngineTest {
protected:
    // Waits until transfer id has ended (10 s safety net) and returns its status.
    Status waitEnded(int32_t id)
    {
        Status s;
        EXPECT_TRUE(waitUntil([&] {
            s = statusOf(id);
            return s.phase >= VELTOWEB_AHEAD_DONE;
        }));
        return s;
    }
};

// Several files at once, while the one transfer fetches another: every file
// whole, each transfer signalling twice (its answer, its end), the one
// transfer as it always was.
TEST_F(EngineFetchAheadTest, SeveralFilesArriveWholeBesideTheOneTransfer)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "/f" + std::to_string(i);
        server.serve(name, TestServer::pattern(3000 + 1000 * i, i));
        const int32_t id = VeltoWebPrefetchStart(server.url(name).c_str(), path("f" + std::to_string(i)).c_str(),
                                                 3000 + 1000 * i, event);
        ASSERT_GT(id, 0) << VeltoWebGetLastError();
        ids.push_back(id);
    }
    server.serve("/one", TestServer::pattern(50000));
    int dummy = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_EQ(VeltoWebOpenUrl(server.url("/one").c_str(), path("one").c_str()), 0);
    ASSERT_EQ(VeltoWebReadFile(dummy), 0);
    pollfd p{dummy, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1);
    closeUrl();
    ::close(dummy);
    EXPECT_EQ(contents(path("one")), TestServer::pattern(50000));

    for (size_t i = 0; i < ids.size(); ++i) {
        const Status s = waitEnded(ids[i]);
        EXPECT_EQ(s.phase, VELTOWEB_AHEAD_DONE) << i;
        EXPECT_EQ(s.error, 0);
        EXPECT_EQ(s.bytes, static_cast<int64_t>(3000 + 1000 * i));
        EXPECT_EQ(VeltoWebPrefetchEnd(ids[i], 1), 0);
        EXPECT_EQ(contents(path("f" + std::to_string(i))), TestServer::pattern(3000 + 1000 * i, i));
    }
    EXPECT_EQ(drainEvent(), 2 * ids.size());
    EXPECT_EQ(VeltoWebPrefetchStatus(ids[0], nullptr, nullptr, nullptr), -1);  // ended: no longer open
    EXPECT_EQ(VeltoWebGetLastError(), EINVAL);
}

// A file already there is never touched: the start refuses, no request goes.
TEST_F(EngineFetchAheadTest, FileAlreadyThereRefusesTheStart)
{
    server.serve("/f", TestServer::pattern(100));
    {
        std::ofstream out(path("f"));
        out << "kept";
    }
    ASSERT_EQ(::symlink(path("f").c_str(), path("link").c_str()), 0);
    EXPECT_EQ(VeltoWebPrefetchStart(server.url("/f").c_str(), path("f").c_str(), 100, event), -1);
    EXPECT_EQ(VeltoWebGetLastError(), EEXIST);
    EXPECT_EQ(VeltoWebPrefetchStart(server.url("/f").c_str(), path("link").c_str(), 100, event), -1);
    EXPECT_EQ(VeltoWebPrefetchStart(server.url("/f").c_str(), path("none/f").c_str(), 100, event), -1);
    EXPECT_EQ(VeltoWebGetLastError(), ENOENT);
    EXPECT_EQ(VeltoWebPrefetchStart("ftp://127.0.0.1/f", path("g").c_str(), 100, event), -1);
    EXPECT_EQ(VeltoWebGetLastError(), kBadScheme);
    EXPECT_EQ(contents(path("f")), "kept");
    EXPECT_FALSE(exists(path("g")));
    EXPECT_EQ(server.requestCount(), 0);
}

// Failures end the transfer failed with the code the one transfer would
// report; ending it without keep removes the file it made.
TEST_F(EngineFetchAheadTest, FailuresAreReportedAndTheirFilesRemoved)
{
    struct Case {
        const char *name;
        Reply reply;
        int64_t limit;
        int32_t error;
    };
    Reply reset = Reply::generated(5000);
    reset.resetAfter = 1000;
    const Case cases[] = {
        {"missing", Reply::error(404, "no"), 100, 404},
        {"long", Reply::generated(5000), 4000, EFBIG},
        {"reset", reset, 5000, kConnectionReset},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.serve(std::string("/") + c.name, c.reply);
        const int32_t id = VeltoWebPrefetchStart(server.url(std::string("/") + c.name).c_str(), path(c.name).c_str(),
                                                 c.limit, event);
        ASSERT_GT(id, 0);
        const Status s = waitEnded(id);
        EXPECT_EQ(s.phase, VELTOWEB_AHEAD_FAILED);
        EXPECT_TRUE(s.error == c.error || (c.error == kConnectionReset && s.error == kBodyShort)) << s.error;
        EXPECT_EQ(VeltoWebPrefetchEnd(id, 0), 0);
        EXPECT_FALSE(exists(path(c.name)));
    }
}

// Ending a transfer still in flight stops it; with keep its partial copy
// stays, and the answer's validator is known; VeltoWebEnd ends the rest.
// Each answer has signalled the event, though neither transfer ended.
TEST_F(EngineFetchAheadTest, EndInFlightKeepsThePartialCopy)
{
    Reply stall = Reply::generated(8000);
    stall.stallAfter = 3000;
    stall.etag = "\"v1\"";
    server.serve("/s1", stall);
    server.serve("/s2", stall);
    const int32_t a = VeltoWebPrefetchStart(server.url("/s1").c_str(), path("s1").c_str(), 8000, event);
    const int32_t b = VeltoWebPrefetchStart(server.url("/s2").c_str(), path("s2").c_str(), 8000, event);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_TRUE(waitUntil([&] { return statusOf(a).bytes == 3000 && statusOf(b).bytes == 3000; }));
    EXPECT_EQ(drainEvent(), 2u);
    EXPECT_EQ(statusOf(a).phase, VELTOWEB_AHEAD_RECEIVING);
    char validator[256] = {};
    EXPECT_EQ(VeltoWebPrefetchValidator(a, validator, sizeof validator), 4);
    EXPECT_STREQ(validator, "\"v1\"");
    EXPECT_EQ(VeltoWebPrefetchEnd(a, 1), 0);
    EXPECT_EQ(contents(path("s1")), TestServer::pattern(3000));
    EXPECT_EQ(VeltoWebEnd(), 0);  // b still in flight: ended, its copy kept
    EXPECT_EQ(contents(path("s2")), TestServer::pattern(3000));
    server.releaseStalls();
    EXPECT_EQ(VeltoWebInit(), 0);
}

// The session's rate cap covers the transfers ahead too: four files of
// 16 KiB at 32 KiB/s take about two seconds together.
TEST_F(EngineFetchAheadTest, RateCapCoversAllTransfersTogether)
{
    ASSERT_EQ(VeltoWebSetMaxRate(32 * 1024), 0);
    std::vector<int32_t> ids;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) {
        const std::string name = "/c" + std::to_string(i);
        server.serve(name, Reply::generated(16 * 1024));
        ids.push_back(VeltoWebPrefetchStart(server.url(name).c_str(), path(name.substr(1)).c_str(), 16 * 1024, event));
        ASSERT_GT(ids.back(), 0);
    }
    for (const int32_t id : ids) {
        EXPECT_TRUE(waitUntil([&] { return statusOf(id).phase == VELTOWEB_AHEAD_DONE; }));
        EXPECT_EQ(VeltoWebPrefetchEnd(id, 1), 0);
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(secs, 1.5);  // 64 KiB at 32 KiB/s, the first chunk waiting too
}

}  // namespace veltoweb::test
