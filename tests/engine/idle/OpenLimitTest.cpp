// A server that keeps the opening alive by trickling interim answers or
// header lines, each well within the idle timeout: the opening still ends
// after its total limit (3 s in this build of the engine, 60 s in the library).
#include "EngineFixture.h"

namespace veltoweb::test {
namespace {

constexpr int32_t kTimedOut = 12028;  // CURLE_OPERATION_TIMEDOUT

struct Trickle {
    const char *name;
    int interimMs;
    int headerLineMs;
};

void PrintTo(const Trickle &t, std::ostream *os) { *os << t.name; }

class EngineOpenLimitTest : public EngineTest, public ::testing::WithParamInterface<Trickle> {};

TEST_P(EngineOpenLimitTest, TricklingServerFailsTheOpenAfterTheTotalLimit)
{
    Reply r;
    r.interimEveryMs = GetParam().interimMs;
    r.headerLineEveryMs = GetParam().headerLineMs;
    server.serve("/trickle", r);
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "VeltoWebStartOpenUrl" : "VeltoWebOpenUrl");
        const auto start = std::chrono::steady_clock::now();
        if (started) {
            ASSERT_EQ(VeltoWebStartOpenUrl(server.url("/trickle").c_str(), path("f").c_str(), event), 0);
            EXPECT_EQ(waitEvent(), 1u);
            EXPECT_EQ(VeltoWebFinishOpenUrl(), -1);
        } else {
            EXPECT_EQ(VeltoWebOpenUrl(server.url("/trickle").c_str(), path("f").c_str()), -1);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(VeltoWebGetLastError(), kTimedOut);
        EXPECT_GE(took, std::chrono::milliseconds(2500));  // the trickle did keep it alive past the idle timeout
        EXPECT_LT(took, std::chrono::seconds(15));
        EXPECT_FALSE(exists(path("f")));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, EngineOpenLimitTest,
                         ::testing::Values(Trickle{"InterimAnswers", 200, 0}, Trickle{"HeaderLines", 0, 200}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltoweb::test
