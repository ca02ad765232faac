// The local file: created only where the folder holds nothing or a plain file
// of its own. A link, a FIFO, a folder or a second name of a file elsewhere in
// its place fails the open with an errno, and nothing outside is touched.
#include "EngineFixture.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>

namespace veltoweb::test {
namespace {

struct Occupant {
    const char *name;
    // Puts something at `file` (`outside` is a folder beside the download
    // folder); returns a descriptor to close at the end, or -1.
    std::function<int(const std::string &file, const std::string &outside)> make;
    int32_t code;
};

void PrintTo(const Occupant &o, std::ostream *os) { *os << o.name; }

const char *const kPrecious = "precious bytes outside";

class EngineOccupiedPathTest : public EngineTest, public ::testing::WithParamInterface<Occupant> {};

TEST_P(EngineOccupiedPathTest, OpenFailsWithErrnoAndTouchesNothingOutside)
{
    const Occupant &c = GetParam();
    server.serve("/f", Reply::generated(5000));
    QTemporaryDir outsideDir;
    const std::string outside = outsideDir.path().toStdString();
    { std::ofstream(outside + "/target") << kPrecious; }
    const std::string file = path("f");
    const int held = c.make(file, outside);

    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "VeltoWebStartOpenUrl" : "VeltoWebOpenUrl");
        if (started) {
            ASSERT_EQ(VeltoWebStartOpenUrl(server.url("/f").c_str(), file.c_str(), event), 0);
            EXPECT_EQ(waitEvent(), 1u);  // no hang: the opening ends
            EXPECT_EQ(VeltoWebFinishOpenUrl(), -1);
        } else {
            EXPECT_EQ(VeltoWebOpenUrl(server.url("/f").c_str(), file.c_str()), -1);
        }
        EXPECT_EQ(VeltoWebGetLastError(), c.code);
        EXPECT_EQ(contents(outside + "/target"), kPrecious);
        EXPECT_FALSE(exists(outside + "/new"));
        EXPECT_EQ(VeltoWebReadFile(event), -1);  // nothing was left open
    }
    // The URL was released: the next file goes through.
    server.serve("/ok", std::string("fine"));
    EXPECT_EQ(download(server.url("/ok"), path("ok")).bytes, 4);
    if (held >= 0)
        ::close(held);
}

int Made(int rc)
{
    EXPECT_EQ(rc, 0) << std::strerror(errno);
    return -1;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineOccupiedPathTest,
    ::testing::Values(
        Occupant{"LinkToAFileOutside",
                 [](const std::string &f, const std::string &o) { return Made(::symlink((o + "/target").c_str(), f.c_str())); },
                 ELOOP},
        Occupant{"LinkToNothing",
                 [](const std::string &f, const std::string &o) { return Made(::symlink((o + "/new").c_str(), f.c_str())); },
                 ELOOP},
        Occupant{"SecondNameOfAFileOutside",
                 [](const std::string &f, const std::string &o) { return Made(::link((o + "/target").c_str(), f.c_str())); },
                 EMLINK},
        Occupant{"Fifo", [](const std::string &f, const std::string &) { return Made(::mkfifo(f.c_str(), 0600)); }, ENXIO},
        Occupant{"FifoWithAReader",
                 [](const std::string &f, const std::string &) {
                     Made(::mkfifo(f.c_str(), 0600));
                     // With a reader, opening the FIFO for writing would succeed.
                     const int reader = ::open(f.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                     EXPECT_GE(reader, 0);
                     return reader;
                 },
                 ENXIO},
        Occupant{"Folder", [](const std::string &f, const std::string &) { return Made(::mkdir(f.c_str(), 0700)); }, EISDIR}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EngineTest, ALinkedDownloadFolderIsUsed)
{
    // Only the last component is held to be no link: the folder itself may be one.
    server.serve("/f", std::string("through the folder link"));
    const std::string linked = path("linked");
    ASSERT_EQ(::mkdir(path("real").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(path("real").c_str(), linked.c_str()), 0);
    const Outcome o = download(server.url("/f"), linked + "/f");
    EXPECT_EQ(o.open, 0);
    EXPECT_EQ(contents(path("real/f")), "through the folder link");
}

}  // namespace
}  // namespace veltoweb::test
