// Resuming: a ranged opening that continues the local file, the answers that
// empty it instead, the validators an answer gives, and the limits of the
// request to resume.
#include "EngineFixture.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace veltoweb::test {
namespace {

constexpr int64_t kSize = 300000;
constexpr int64_t kKept = 123457;  // not a multiple of a block
const char *const kTag = "\"v1\"";

std::string validatorNow()
{
    char buf[256] = {};
    return VeltoWebGetValidator(buf, sizeof buf) >= 0 ? std::string(buf) : std::string("<failed>");
}

class EngineResumeTest : public EngineTest {
protected:
    // Writes the local file with `bytes`.
    void seed(const std::string &file, const std::string &bytes) { std::ofstream(file, std::ios::binary) << bytes; }

    // Serves kSize pattern bytes at `at` with validator `tag`, answering ranges as `ranges` says.
    void serveRanged(const std::string &at = "/f", Reply::Ranges ranges = Reply::Ranges::Honour,
                     const char *tag = kTag)
    {
        Reply r = Reply::generated(kSize);
        r.ranges = ranges;
        r.etag = tag;
        server.serve(at, r);
    }

    // A ranged download of /f into `file` from kKept with validator kTag, through either opening.
    Outcome resumed(const std::string &file, bool started = false)
    {
        EXPECT_EQ(VeltoWebSetResume(kKept, kTag), 0);
        if (!started)
            return download(server.url("/f"), file);
        Outcome o;
        drainEvent();
        EXPECT_EQ(VeltoWebStartOpenUrl(server.url("/f").c_str(), file.c_str(), event), 0);
        EXPECT_EQ(waitEvent(), 1u);
        o.open = VeltoWebFinishOpenUrl();
        if (o.open != 0)
            return o;
        resumedFrom = VeltoWebGetResumeOffset();
        o.read = VeltoWebReadFile(event);
        if (o.read == 0)
            o.signalCount = waitEvent();
        o.bytes = VeltoWebGetBytesRead(&o.errorFlag);
        closeUrl();
        return o;
    }

    int64_t resumedFrom = -2;
};

struct AnswerCase {
    const char *what;
    Reply::Ranges ranges;
    const char *serverTag;   // the file's validator now
    bool continued;          // the file kept its bytes
    int requests;            // requests the opening made
};

void PrintTo(const AnswerCase &c, std::ostream *os) { *os << c.what; }

class EngineResumeAnswerTest : public EngineResumeTest, public ::testing::WithParamInterface<AnswerCase> {};

// Whatever the answer, the file ends as the server's bytes: continued only
// after a 206 for exactly the rest, else emptied and fetched whole.
TEST_P(EngineResumeAnswerTest, FileEndsAsTheServersBytes)
{
    const AnswerCase &c = GetParam();
    serveRanged("/f", c.ranges, c.serverTag);
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "VeltoWebStartOpenUrl" : "VeltoWebOpenUrl");
        const std::string file = path(started ? "b.bin" : "a.bin");
        // Kept bytes that are the file's own when it may be continued, else bytes that must go.
        seed(file, c.continued ? TestServer::pattern(kKept) : std::string(kKept, 'x'));
        const int before = server.requestCount();

        const Outcome o = resumed(file, started);

        ASSERT_EQ(o.open, 0);
        EXPECT_EQ(o.errorFlag, 0);
        EXPECT_EQ(o.bytes, c.continued ? kSize - kKept : kSize);  // bytes received now
        EXPECT_EQ(VeltoWebGetResumeOffset(), c.continued ? kKept : 0);
        if (started) {
            EXPECT_EQ(resumedFrom, c.continued ? kKept : 0);
        }
        EXPECT_EQ(validatorNow(), c.serverTag);
        const std::string got = contents(file);
        EXPECT_EQ(static_cast<int64_t>(got.size()), kSize);
        EXPECT_TRUE(got == TestServer::pattern(kSize)) << "the file is not the server's bytes";
        const std::vector<SeenRequest> seen = server.requests();
        ASSERT_EQ(static_cast<int>(seen.size()) - before, c.requests);
        const SeenRequest &first = seen[static_cast<size_t>(before)];
        EXPECT_EQ(first.header("Range"), "bytes=" + std::to_string(kKept) + "-");
        EXPECT_EQ(first.header("If-Range"), kTag);
        EXPECT_EQ(first.header("Cache-Control"), "no-cache");
        if (c.requests == 2) {
            EXPECT_FALSE(seen.back().hasHeader("Range"));
            EXPECT_FALSE(seen.back().hasHeader("If-Range"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EngineResumeAnswerTest,
    ::testing::Values(AnswerCase{"206 for the rest", Reply::Ranges::Honour, kTag, true, 1},
                      AnswerCase{"validator changed: 200", Reply::Ranges::Honour, "\"v2\"", false, 1},
                      AnswerCase{"ranges ignored: 200", Reply::Ranges::Ignore, kTag, false, 1},
                      AnswerCase{"416", Reply::Ranges::Refuse, kTag, false, 2},
                      AnswerCase{"206 for another range", Reply::Ranges::WrongStart, kTag, false, 2}));

// The offset is kept from; a file shorter than it, or none, is not continued.
TEST_F(EngineResumeTest, OnlyAPlainFileOfAtLeastTheOffsetIsContinued)
{
    serveRanged();
    struct Case {
        const char *what;
        std::function<void(const std::string &)> make;
    };
    const std::vector<Case> cases = {
        {"shorter than the offset", [this](const std::string &f) { seed(f, TestServer::pattern(kKept - 1)); }},
        {"missing", [](const std::string &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path("f.bin");
        ::unlink(file.c_str());
        c.make(file);
        const int before = server.requestCount();
        const Outcome o = resumed(file);
        EXPECT_EQ(o.open, 0);
        EXPECT_EQ(o.bytes, kSize);
        EXPECT_EQ(VeltoWebGetResumeOffset(), 0);
        EXPECT_TRUE(contents(file) == TestServer::pattern(kSize));
        ASSERT_EQ(server.requestCount(), before + 1);
        EXPECT_FALSE(server.requests().back().hasHeader("Range"));
    }

    // A link, a second name of an outside file, or a FIFO in the file's place:
    // asked whole, and refused as ever without blocking; the outside file untouched.
    QTemporaryDir outside;
    const std::string target = outside.path().toStdString() + "/target";
    const struct {
        const char *what;
        std::function<int(const std::string &)> make;
        int error;
    } occupants[] = {
        {"link", [&](const std::string &f) { return ::symlink(target.c_str(), f.c_str()); }, ELOOP},
        {"second name", [&](const std::string &f) { return ::link(target.c_str(), f.c_str()); }, EMLINK},
        {"FIFO", [](const std::string &f) { return ::mkfifo(f.c_str(), 0600); }, ENXIO},
    };
    for (const auto &o : occupants) {
        SCOPED_TRACE(o.what);
        seed(target, TestServer::pattern(kKept));
        const std::string file = path("occupied.bin");
        ::unlink(file.c_str());
        ASSERT_EQ(o.make(file), 0);
        ASSERT_EQ(VeltoWebSetResume(kKept, kTag), 0);
        EXPECT_EQ(VeltoWebOpenUrl(server.url("/f").c_str(), file.c_str()), -1);
        EXPECT_EQ(VeltoWebGetLastError(), o.error);
        EXPECT_FALSE(server.requests().back().hasHeader("Range"));
        EXPECT_TRUE(contents(target) == TestServer::pattern(kKept));
    }
}

// A refusal leaves the partial file as it was; so does a stop during the opening.
TEST_F(EngineResumeTest, FailedOrStoppedOpeningLeavesThePartialFile)
{
    const std::string file = path("f.bin");
    const std::string kept = TestServer::pattern(kKept);
    seed(file, kept);

    server.serve("/f", Reply::error(503, "busy"));
    ASSERT_EQ(VeltoWebSetResume(kKept, kTag), 0);
    EXPECT_EQ(VeltoWebOpenUrl(server.url("/f").c_str(), file.c_str()), -1);
    EXPECT_EQ(VeltoWebGetLastError(), 503);
    EXPECT_EQ(server.requestCount(), 1);  // no second request for a refusal
    EXPECT_EQ(VeltoWebGetResumeOffset(), 0);
    EXPECT_TRUE(contents(file) == kept);

    Reply held = Reply::generated(kSize);
    held.holdHeaders = true;
    server.serve("/f", held);
    ASSERT_EQ(VeltoWebSetResume(kKept, kTag), 0);
    drainEvent();
    ASSERT_EQ(VeltoWebStartOpenUrl(server.url("/f").c_str(), file.c_str(), event), 0);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2; }));
    EXPECT_EQ(VeltoWebGetResumeOffset(), -1);  // the opening's own: not to be read meanwhile
    EXPECT_EQ(VeltoWebGetLastError(), EBUSY);
    closeUrl();
    EXPECT_EQ(VeltoWebFinishOpenUrl(), -1);
    EXPECT_TRUE(contents(file) == kept);
}

// The request to resume is checked, and serves one opening only.
TEST_F(EngineResumeTest, ResumeRequestIsCheckedAndServesOneOpening)
{
    EXPECT_EQ(VeltoWebSetResume(-1, kTag), -1);
    EXPECT_EQ(VeltoWebGetLastError(), EINVAL);
    for (const char *bad : {"", "\"a\"\r\nX-Injected: 1", "\"a\x7f\""}) {
        EXPECT_EQ(VeltoWebSetResume(10, bad), -1) << bad;
        EXPECT_EQ(VeltoWebGetLastError(), EINVAL);
    }
    EXPECT_EQ(VeltoWebSetResume(10, nullptr), -1);
    EXPECT_EQ(VeltoWebSetResume(10, std::string(256, 'a').c_str()), -1);
    EXPECT_EQ(VeltoWebSetResume(0, nullptr), 0);

    serveRanged();
    const std::string file = path("f.bin");
    seed(file, TestServer::pattern(kKept));
    // Refused above: the next opening asks for the whole body.
    EXPECT_EQ(download(server.url("/f"), file).bytes, kSize);
    EXPECT_FALSE(server.requests().back().hasHeader("Range"));

    seed(file, TestServer::pattern(kKept));
    ASSERT_EQ(resumed(file).bytes, kSize - kKept);
    // Taken by that opening: the one after it is whole again.
    EXPECT_EQ(download(server.url("/f"), file).bytes, kSize);
    EXPECT_FALSE(server.requests().back().hasHeader("Range"));
    EXPECT_EQ(VeltoWebGetResumeOffset(), 0);
    EXPECT_TRUE(contents(file) == TestServer::pattern(kSize));
}

// The body limit bounds the whole file, kept bytes included.
TEST_F(EngineResumeTest, BodyLimitCountsTheKeptBytes)
{
    serveRanged();
    const std::string file = path("f.bin");
    seed(file, TestServer::pattern(kKept));
    const int64_t limit = kKept + 50000;
    ASSERT_EQ(VeltoWebSetMaxBytes(limit), 0);
    const Outcome o = resumed(file);
    EXPECT_EQ(o.errorFlag, 0);
    const std::string got = contents(file);
    EXPECT_GT(static_cast<int64_t>(got.size()), limit);
    EXPECT_LE(static_cast<int64_t>(got.size()), limit + 1024);
    EXPECT_EQ(static_cast<int64_t>(o.bytes), static_cast<int64_t>(got.size()) - kKept);
    EXPECT_TRUE(got == TestServer::pattern(static_cast<int64_t>(got.size())));
    VeltoWebSetMaxBytes(-1);
}

struct ValidatorCase {
    const char *what;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string expected;
};

void PrintTo(const ValidatorCase &c, std::ostream *os) { *os << c.what; }

class EngineValidatorTest : public EngineTest, public ::testing::WithParamInterface<ValidatorCase> {};

TEST_P(EngineValidatorTest, AnswerGivesItsValidator)
{
    const ValidatorCase &c = GetParam();
    Reply r = Reply::bytes("body");
    r.headers = c.headers;
    server.serve("/v", r);
    ASSERT_EQ(download(server.url("/v"), path("v")).bytes, 4);
    EXPECT_EQ(validatorNow(), c.expected);
    char small[4] = {};
    if (!c.expected.empty()) {
        EXPECT_EQ(VeltoWebGetValidator(small, sizeof small), -1);
        EXPECT_EQ(VeltoWebGetLastError(), EINVAL);
    }
    EXPECT_EQ(VeltoWebGetValidator(nullptr, 0), -1);
}

const char *const kOld = "Mon, 01 Jan 2024 10:00:00 GMT";
const char *const kDate = "Mon, 01 Jan 2024 10:01:00 GMT";  // 60 s later
const char *const kSoon = "Mon, 01 Jan 2024 10:00:59 GMT";  // 59 s later

INSTANTIATE_TEST_SUITE_P(
    Headers, EngineValidatorTest,
    ::testing::Values(
        ValidatorCase{"strong ETag", {{"ETag", "\"abc-123\""}, {"Last-Modified", kOld}, {"Date", kDate}}, "\"abc-123\""},
        ValidatorCase{"weak ETag: none, the date not either", {{"ETag", "W/\"abc\""}, {"Last-Modified", kOld}, {"Date", kDate}}, ""},
        ValidatorCase{"unquoted ETag", {{"ETag", "abc"}}, ""},
        ValidatorCase{"ETag of 300 bytes", {{"ETag", "\"" + std::string(298, 'a') + "\""}}, ""},
        ValidatorCase{"old Last-Modified", {{"Last-Modified", kOld}, {"Date", kDate}}, kOld},
        ValidatorCase{"Last-Modified within 60 s of Date", {{"Last-Modified", kOld}, {"Date", kSoon}}, ""},
        ValidatorCase{"Last-Modified without Date", {{"Last-Modified", kOld}}, ""},
        ValidatorCase{"nothing", {}, ""}));

// A redirect carries the range to the file's real place.
TEST_F(EngineResumeTest, RedirectedRangedRequestKeepsItsRange)
{
    serveRanged("/real");
    server.serve("/f", Reply::redirect(server.url("/real")));
    const std::string file = path("f.bin");
    seed(file, TestServer::pattern(kKept));
    const Outcome o = resumed(file);
    EXPECT_EQ(o.bytes, kSize - kKept);
    EXPECT_EQ(VeltoWebGetResumeOffset(), kKept);
    EXPECT_EQ(server.requests().back().header("Range"), "bytes=" + std::to_string(kKept) + "-");
    EXPECT_TRUE(contents(file) == TestServer::pattern(kSize));
}

}  // namespace
}  // namespace veltoweb::test
