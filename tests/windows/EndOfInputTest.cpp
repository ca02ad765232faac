// End of input on a terminal (Ctrl-D) ends one answer; the next question is
// still the user's. From a pipe it lasts: every later question gives up.
#include "Scripted.h"
#include "common/TtyIo.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace veltoweb::test {
namespace {

const QStringList kYesNo = {QStringLiteral("S\u00ec"), QStringLiteral("No")};

// The stop question as the run asks it: "No" is the default and the give-up answer.
int AskStop() { return tty::Choose(QStringLiteral("Stop"), {QStringLiteral("Interrompere?")}, kYesNo, 1, 1); }

class EndOfInput : public CoreTest {
protected:
    void TearDown() override
    {
        tty::Redirect(-1, -1);
        for (int fd : {master, slave, out})
            if (fd >= 0)
                ::close(fd);
        CoreTest::TearDown();
    }

    // Types bytes at the terminal's keyboard.
    void type(const char *bytes) const { ASSERT_EQ(::write(master, bytes, strlen(bytes)), ssize_t(strlen(bytes))); }

    int master = -1, slave = -1, out = -1;
};

TEST_F(EndOfInput, CtrlDOnATerminalEndsOnlyThatAnswer)
{
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    out = ::open(path(QStringLiteral("tty.out")).toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    tty::Redirect(slave, out);

    type("\x04");             // Ctrl-D at the stop question: "No" for this one
    EXPECT_EQ(AskStop(), 1);
    type("1\n");              // the next stop question is answered by the user
    EXPECT_EQ(AskStop(), 0);
    type("\x04\x04");        // two in a row: two questions, each given up
    EXPECT_EQ(AskStop(), 1);
    EXPECT_EQ(AskStop(), 1);
    type("si\x04\x04");       // a word ended by Ctrl-D twice is the answer
    EXPECT_EQ(AskStop(), 0);
    type("\n");
    QString text;
    EXPECT_TRUE(tty::AskText(QStringLiteral("Path"), QStringLiteral("x"), text));  // still reading
}

TEST_F(EndOfInput, EndOfAPipeGivesUpEveryLaterQuestion)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    master = fds[1];
    slave = fds[0];
    out = ::open(path(QStringLiteral("tty.out")).toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    tty::Redirect(slave, out);
    type("1\n");
    ::close(master);
    master = -1;
    EXPECT_EQ(AskStop(), 0);
    EXPECT_EQ(AskStop(), 1);
    EXPECT_EQ(AskStop(), 1);  // and never waits
}

}  // namespace
}  // namespace veltoweb::test
