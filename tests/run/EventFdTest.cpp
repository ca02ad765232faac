// The completion event: counter-mode eventfd that reset empties whatever
// number of signals is pending.
#include "run/EventFd.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace veltoweb {
namespace {

bool signalled(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(EventFdTest, StartsClearResetDropsEverySignalReleaseCloses)
{
    EventFd event;
    ASSERT_TRUE(event.valid());
    EXPECT_EQ(event.error(), 0);
    EXPECT_FALSE(signalled(event.fd()));

    const uint64_t one = 1;
    ASSERT_EQ(::write(event.fd(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
    ASSERT_EQ(::write(event.fd(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_TRUE(signalled(event.fd()));
    event.reset();
    EXPECT_FALSE(signalled(event.fd()));
    event.reset();  // nothing pending: returns at once

    event.release();
    EXPECT_FALSE(event.valid());
    EXPECT_EQ(event.fd(), -1);
    event.release();
    event.reset();
}

}  // namespace
}  // namespace veltoweb
