// A file growing past the flush step is flushed to the disk behind the writer
// (this build of the engine takes a 64 KiB step, the library 32 MiB), and a
// flush that fails ends the transfer like a failed write: its bytes may not
// be on the disk, and no later flush of the file would report it.
#include "EngineFixture.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> flushes{0};
std::atomic<int> failWith{0};        // the errno the next flushes fail with; 0 none
std::atomic<int64_t> sizeAtFirst{-1};  // the file's size when it was first flushed

}  // namespace

// Every fdatasync of this program (the engine's copy is linked in) comes here.
extern "C" int fdatasync(int fd)
{
    struct stat st {};
    if (flushes.fetch_add(1) == 0 && ::fstat(fd, &st) == 0)
        sizeAtFirst = st.st_size;
    if (const int err = failWith.load()) {
        errno = err;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace veltoweb::test {
namespace {

TEST_F(EngineTest, FlushBehindTheWriterAndItsFailure)
{
    struct Case {
        const char *what;
        int64_t size;
        int failure;      // the errno every flush fails with
        bool flushed;     // flushed behind the writer
        int32_t code;     // the transfer's error code; 0 none
    };
    const Case cases[] = {
        {"past the step, flushed while it grows", 1 << 20, 0, true, 0},
        {"past the step, the flush fails", 1 << 20, EIO, true, EIO},
        {"below the step, the caller's to flush", 60000, EIO, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        flushes = 0;
        sizeAtFirst = -1;
        failWith = c.failure;
        Reply r = Reply::generated(c.size);
        r.rate = 4 << 20;  // a quarter of a second: the flushes have the time to run
        server.serve("/f", r);
        const Outcome o = download(server.url("/f"), path("f"));
        failWith = 0;
        EXPECT_EQ(o.open, 0);
        EXPECT_EQ(o.signalCount, 1u);
        EXPECT_EQ(o.errorFlag, c.code ? -1 : 0);
        if (c.code)
            EXPECT_EQ(VeltoWebGetLastError(), c.code);
        else
            EXPECT_EQ(o.bytes, c.size);
        EXPECT_EQ(flushes > 0, c.flushed);
        if (c.flushed) {
            EXPECT_GT(sizeAtFirst.load(), 0);
            EXPECT_LT(sizeAtFirst.load(), c.size);
        }
    }
}

}  // namespace
}  // namespace veltoweb::test
