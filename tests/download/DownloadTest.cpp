// The progress window: the run on the first activation only, the stop button
// and close box, bar geometry, the waits of the Qt and terminal forms and the
// terminal form's plain output.
#include "Screens.h"

#include "Forms.h"
#include "common/Twips.h"
#include "common/TtyIo.h"
#include "download/DownloadForm.h"
#include "download/DownloadTtyView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace veltoweb {
namespace {

// A task whose performance is a test's lambda.
struct TestTask : ProgressTask {
    std::function<void(ProgressView &)> body;
    int runs = 0;
    int stops = 0;
    void perform(ProgressView &view) override
    {
        ++runs;
        if (body)
            body(view);
    }
    void stopPressed() override { ++stops; }
};

// Writes to an eventfd from another thread after a short delay.
std::thread SignalLater(int fd, int delayMs)
{
    return std::thread([fd, delayMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const uint64_t one = 1;
        EXPECT_EQ(write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    });
}

// The second event of a wait (the transfers fetched ahead) ends it without
// counting as the first; the first goes first when both are there.
void ExpectWakeEventEndsTheWait(ProgressView &view, int eventFd)
{
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(wake, 0);
    QElapsedTimer t;
    t.start();
    std::thread writer = SignalLater(wake, 50);
    EXPECT_EQ(view.waitForEvents(eventFd, wake, 30000), WaitResult::InputOrTimeout);
    writer.join();
    EXPECT_LT(t.elapsed(), 10000);
    uint64_t value = 0;
    EXPECT_LT(read(wake, &value, sizeof value), 0) << "the wake signal was left to end every later wait";

    const uint64_t one = 1;
    ASSERT_EQ(write(wake, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    ASSERT_EQ(write(eventFd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_EQ(view.waitForEvents(eventFd, wake, 30000), WaitResult::Signalled);
    t.restart();
    EXPECT_EQ(view.waitForEvents(eventFd, wake, 30000), WaitResult::InputOrTimeout);
    EXPECT_LT(t.elapsed(), 10000);
    close(wake);
}

// Checks that the run starts on the window's first activation only, that the window is shown while
// it runs, and that it hides once the task returns.
TEST(DownloadQt, RunsOnFirstActivationOnlyAndClosesWhenDone)
{
    TestTask h;
    DownloadForm *form = nullptr;
    bool visibleDuringRun = false;
    // The body runs inside performModally, so these checks see the window in the middle of its
    // run.
    h.body = [&](ProgressView &view) {
        visibleDuringRun = form->isVisible();
        EXPECT_EQ(&view, static_cast<ProgressView *>(form));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Scaricamento"));
        // BusyCursor is the shape during the run before anything sets it; setBusyPointer below
        // switches it to WaitCursor, and then to ArrowCursor.
        EXPECT_EQ(form->cursor().shape(), Qt::BusyCursor);
        // Later activations (a message box over it closing, say) start nothing.
        QEvent activate(QEvent::WindowActivate);
        // Two activations, one synthetic and one real; the loop below lets them be delivered, and
        // h.runs must still be 1 at the end.
        QCoreApplication::sendEvent(form, &activate);
        form->activateWindow();
        for (int i = 0; i < 3; ++i) {
            view.processMessages();
            // An fd of -1 gives no event to wait on, so each pass is a 20 ms wait that lets queued
            // events through.
            view.waitForEventOrInput(-1, 20);
        }
        view.setCaption(QStringLiteral("Scaricamento di AGG1"));
        view.setBusyPointer(true);
        EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
        view.setBusyPointer(false);
        EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    };
    DownloadForm f(h);
    form = &f;
    // performModally is expected to give nullptr when perform returns normally.
    EXPECT_EQ(f.performModally(), nullptr);  // returns because the task returned
    EXPECT_EQ(h.runs, 1);
    EXPECT_TRUE(visibleDuringRun);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Scaricamento di AGG1"));
    // An activation after the window has closed must not start a second run either.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&f, &activate);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.runs, 1);
}

// The stop button and the close box each count as one stop press while the run goes on; Escape
// does neither.
TEST(DownloadQt, StopButtonAndCloseBoxAskTheTask)
{
    TestTask h;
    DownloadForm *form = nullptr;
    h.body = [&](ProgressView &) {
        auto *stop = form->findChild<QPushButton *>(QStringLiteral("stopCmd"));
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(stop->text(), QStringLiteral("Stop !"));
        // One click on the button named stopCmd gives exactly one stopPressed.
        QTest::mouseClick(stop, Qt::LeftButton);
        EXPECT_EQ(h.stops, 1);
        // close() is refused while the task runs, yet it still reaches the task as a stop.
        EXPECT_FALSE(form->close());
        EXPECT_EQ(h.stops, 2);
        // Escape must not hide the window, and stops stays at 2 (checked after the run).
        QTest::keyClick(form, Qt::Key_Escape);
        EXPECT_TRUE(form->isVisible());
    };
    DownloadForm f(h);
    form = &f;
    EXPECT_EQ(f.performModally(), nullptr);
    EXPECT_EQ(h.runs, 1);
    EXPECT_EQ(h.stops, 2);
    EXPECT_FALSE(f.isVisible());
}

// An exception thrown in perform is expected to come out of ShowProgressQt, and only after one
// run.
TEST(DownloadQt, FailureOfTheRunTravelsOnAfterTheWindowCloses)
{
    TestTask h;
    h.body = [](ProgressView &) { throw std::runtime_error("engine"); };
    EXPECT_THROW(ShowProgressQt(h), std::runtime_error);
    EXPECT_EQ(h.runs, 1);
}

// setBarWidth clamps its input to 0 through the frame width minus 60 twips. For example, Tot with
// a 4740 frame takes 100000 to 4680, and File with a 4425 frame takes 4425 to 4365 and -5 to 0.
TEST(DownloadQt, BarGeometry)
{
    TestTask h;
    DownloadForm f(h);
    struct Case {
        ProgressBar bar;
        const char *name;
        int frame;
        int in;
        int want;
    };
    const Case cases[] = {
        {ProgressBar::Tot, "shapeProgBarTot", 4740, 0, 0},
        {ProgressBar::Tot, "shapeProgBarTot", 4740, 4680, 4680},
        {ProgressBar::Tot, "shapeProgBarTot", 4740, 100000, 4680},
        {ProgressBar::File, "shapeProgBarFile", 4425, -5, 0},
        {ProgressBar::File, "shapeProgBarFile", 4425, 2000, 2000},
        {ProgressBar::File, "shapeProgBarFile", 4425, 4425, 4365},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(f.frameWidth(c.bar), c.frame);
        f.setBarWidth(c.bar, c.in);
        EXPECT_EQ(f.model().barWidth(c.bar), c.want);
        auto *bar = f.findChild<QWidget *>(QLatin1String(c.name));
        ASSERT_NE(bar, nullptr);
        // The bar sits at x 30 and y 120 twips, 210 twips high, and its width is the clamped
        // value, all turned into pixels by PxRect.
        EXPECT_EQ(bar->geometry(), PxRect(30, 120, c.want, 210));
        // A bar of width 0 is hidden rather than drawn empty.
        EXPECT_EQ(bar->isVisibleTo(&f), c.want > 0);
        // At full width it ends 30 twips before the frame's right edge.
        EXPECT_LE(bar->geometry().right() + 1, Px(c.frame - 30));
    }
}

TEST(DownloadQt, WaitWakesOnEventInputOrTimeout)
{
    TestTask h;
    DownloadForm f(h);
    // Without this, show() would count as the first activation and start the task.
    f.model().activate();  // no run for this test
    f.show();
    const int efd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(efd, 0);
    QElapsedTimer t;

    t.start();
    std::thread writer = SignalLater(efd, 50);
    // A write to efd ends the wait as Signalled; the 30 ms wait after it shows the counter was
    // consumed.
    EXPECT_EQ(f.waitForEventOrInput(efd, 30000), WaitResult::Signalled);
    writer.join();
    EXPECT_LT(t.elapsed(), 10000);

    // Consumed: nothing left to wake on.
    EXPECT_EQ(f.waitForEventOrInput(efd, 30), WaitResult::InputOrTimeout);

    t.restart();
    // The timer posts a key press during the wait, and that input ends it as InputOrTimeout long
    // before 30 s.
    QTimer::singleShot(30, &f, [&] { QTest::keyClick(&f, Qt::Key_A); });
    EXPECT_EQ(f.waitForEventOrInput(efd, 30000), WaitResult::InputOrTimeout);
    EXPECT_LT(t.elapsed(), 10000);
    ExpectWakeEventEndsTheWait(f, efd);
    close(efd);
}

// Terminal input from a pipe, output into another pipe for the test to read.
class DownloadTty : public ::testing::Test {
protected:
    // in_ is left blocking for terminal input. out_ is non-blocking so that output() stops when
    // the pipe is empty instead of hanging.
    void SetUp() override
    {
        ASSERT_EQ(pipe(in_), 0);
        ASSERT_EQ(pipe2(out_, O_NONBLOCK), 0);
        // Terminal reads now come from in_[0] and writes go to out_[1]; TearDown points them back
        // to -1 before any fd is closed.
        tty::Redirect(in_[0], out_[1]);
        efd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        ASSERT_GE(efd_, 0);
    }
    void TearDown() override
    {
        // The redirect is undone first, so nothing is written to a descriptor after it is closed.
        tty::Redirect(-1, -1);
        for (int fd : {in_[0], in_[1], out_[0], out_[1], efd_})
            close(fd);
    }
    void type(const char *text) { ASSERT_GT(write(in_[1], text, strlen(text)), 0); }
    // Reads until read gives 0 or -1; on the empty non-blocking pipe, -1 ends the loop. Each call
    // returns only what is new.
    QString output()
    {
        QByteArray all;
        char buf[4096];
        ssize_t n;
        while ((n = read(out_[0], buf, sizeof buf)) > 0)
            all.append(buf, n);
        return QString::fromLocal8Bit(all);
    }

    int in_[2] = {-1, -1};
    int out_[2] = {-1, -1};
    int efd_ = -1;
};

TEST_F(DownloadTty, WaitWakesOnEventInputOrTimeoutWithoutTakingInput)
{
    TestTask h;
    DownloadModel m(h);
    DownloadTtyView view(m);

    std::thread writer = SignalLater(efd_, 50);
    EXPECT_EQ(view.waitForEventOrInput(efd_, 30000), WaitResult::Signalled);
    writer.join();
    EXPECT_EQ(view.waitForEventOrInput(efd_, 30), WaitResult::InputOrTimeout);

    // The typed line makes input ready. The wait reports it as InputOrTimeout but must leave the
    // bytes unread.
    type("risposta\n");
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(view.waitForEventOrInput(efd_, 30000), WaitResult::InputOrTimeout);
    EXPECT_LT(t.elapsed(), 10000);
    // The unread line wakes nothing more (no spinning): the wait runs its time.
    t.restart();
    // The line is still unread, yet this wait must last nearly its full 200 ms (150 at least):
    // input that was already reported must not end every later wait.
    EXPECT_EQ(view.waitForEventOrInput(efd_, 200), WaitResult::InputOrTimeout);
    EXPECT_GE(t.elapsed(), 150);
    // The event still wakes it, and the line is there for the next prompt.
    writer = SignalLater(efd_, 20);
    EXPECT_EQ(view.waitForEventOrInput(efd_, 30000), WaitResult::Signalled);
    writer.join();
    QString line;
    // ReadLine still finds the whole line, so none of the waits took any of it.
    ASSERT_TRUE(tty::ReadLine(line));
    EXPECT_EQ(line, QStringLiteral("risposta"));
    // Typed input is never counted as a stop press.
    EXPECT_EQ(h.stops, 0);
    ExpectWakeEventEndsTheWait(view, efd_);
}

TEST_F(DownloadTty, CtrlCIsTheStopButton)
{
    TestTask h;
    DownloadModel m(h);
    DownloadTtyView view(m);
    // ctrlC is held for the whole test, so the SIGINT below reaches the view as a stop rather than
    // ending the process.
    const StopOnInterrupt ctrlC;
    const pthread_t waiter = pthread_self();
    std::thread sender([waiter] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The signal goes to this thread, so it lands while the thread is blocked in the wait.
        pthread_kill(waiter, SIGINT);
    });
    QElapsedTimer t;
    t.start();
    // SIGINT ends the wait as InputOrTimeout, not as Signalled, and calls no stopPressed yet.
    EXPECT_EQ(view.waitForEventOrInput(efd_, 30000), WaitResult::InputOrTimeout);
    sender.join();
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(h.stops, 0);
    // The stop press is handed on in processMessages, not in the signal handler; a second call
    // adds none, so one Ctrl-C makes one stop.
    view.processMessages();
    EXPECT_EQ(h.stops, 1);
    view.processMessages();
    EXPECT_EQ(h.stops, 1);
}

// With a pipe as output the terminal form writes plain lines: each file gives one "File:" line and
// one figures line, with no bar and no cursor controls.
TEST_F(DownloadTty, PlainLinesWhenFilesStartAndEnd)
{
    TestTask h;
    h.body = [](ProgressView &v) {
        v.setCaption(QStringLiteral("Scaricamento di AGG1"));
        for (const char *name : {"a.zip  Primo", "b.zip  Secondo"}) {
            // The file bar is reset for each file, as a run would do between files.
            v.setBarWidth(ProgressBar::File, 0);
            v.setLabel(ProgressLabel::FileDescr, QString::fromLatin1(name));
            v.setLabel(ProgressLabel::SizeFile, QStringLiteral("(di 1,024)"));
            v.processMessages();
            v.setLabel(ProgressLabel::BytesReceivedFile, QStringLiteral("1,024"));
            v.setLabel(ProgressLabel::TimeElapsedFile, QStringLiteral("2 sec"));
            // A timeout of 0 with no event fd just polls once.
            v.waitForEventOrInput(-1, 0);
        }
    };
    ShowProgressTty(h);
    EXPECT_EQ(h.runs, 1);
    EXPECT_EQ(output(), QStringLiteral("Scaricamento di AGG1\n"
                                       "File: a.zip  Primo (di 1,024)\n"
                                       "  Bytes ricevuti: 1,024 (di 1,024)  Tempo trascorso: 2 sec\n"
                                       "File: b.zip  Secondo (di 1,024)\n"
                                       "  Bytes ricevuti: 1,024 (di 1,024)  Tempo trascorso: 2 sec\n"));
}

TEST(DownloadTtyTerminal, FiguresRedrawnInPlaceUnlessSomethingWasWrittenBelow)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Non-blocking master, so drain returns once nothing more is waiting.
    fcntl(master, F_SETFL, O_NONBLOCK);
    // Only output goes to the pseudo-terminal; input stays unredirected.
    tty::Redirect(-1, slave);
    const auto drain = [master] {
        QByteArray all;
        char buf[4096];
        ssize_t n;
        while ((n = read(master, buf, sizeof buf)) > 0)
            all.append(buf, n);
        return QString::fromLocal8Bit(all);
    };
    TestTask h;
    DownloadModel m(h);
    DownloadTtyView view(m);
    // The cursor-up sequence for the number of lines the block has at 80 columns; it moves back
    // over the last block before a redraw.
    const QString up = QStringLiteral("\x1b[%1A").arg(view.screenLines(80).size());

    view.setCaption(QStringLiteral("Scaricamento di AGG1"));
    // Half the maximum Tot width fills half the text bar: 20 '#' and 20 '-', as checked below.
    view.setBarWidth(ProgressBar::Tot, DownloadModel::maxBarWidth(ProgressBar::Tot) / 2);
    view.processMessages();
    QString first = drain();
    EXPECT_TRUE(first.contains(QStringLiteral("Scaricamento di AGG1")));
    EXPECT_TRUE(first.contains(QStringLiteral("[") + QString(20, QLatin1Char('#')) + QString(20, QLatin1Char('-'))));
    // The first draw has nothing above it to go back over.
    EXPECT_FALSE(first.contains(up));

    view.setLabel(ProgressLabel::Speed, QStringLiteral("1.00 kb/sec"));
    view.processMessages();
    // With no change since the last draw, the second call writes nothing, so only one cursor-up
    // appears.
    view.processMessages();  // nothing changed: nothing drawn
    QString second = drain();
    EXPECT_TRUE(second.startsWith(up));
    EXPECT_EQ(second.count(up), 1);

    // Text written below the block means the next draw cannot overwrite it, so it is printed fresh
    // with no cursor-up.
    tty::Write(QStringLiteral("a prompt\n"));
    view.setLabel(ProgressLabel::Speed, QStringLiteral("2.00 kb/sec"));
    view.processMessages();
    EXPECT_FALSE(drain().contains(up));

    // The redirect is undone before the descriptors are closed.
    tty::Redirect(-1, -1);
    close(slave);
    close(master);
}

}  // namespace
}  // namespace veltoweb

// The offscreen picture of the window with sample figures, under build/screens/.
TEST(Screens, frmDownload)
{
    using namespace veltoweb;
    // A task with nothing to do, used only to build the window for the picture.
    struct Idle : ProgressTask {
        void perform(ProgressView &) override {}
        void stopPressed() override {}
    } h;
    DownloadForm f(h);
    f.model().activate();  // the picture only: no run
    f.setCaption(QStringLiteral("Scaricamento di AGG2024A  (Completamento)"));
    f.setLabel(ProgressLabel::BytesReceivedTot, QStringLiteral("1,234,567"));
    f.setLabel(ProgressLabel::SizeTot, QStringLiteral("(di 9,876,543)"));
    f.setLabel(ProgressLabel::TimeElapsedTot, QStringLiteral("1 min 5 sec"));
    f.setLabel(ProgressLabel::TimeRemainingTot, QStringLiteral("7 min 40 sec"));
    f.setLabel(ProgressLabel::Speed, QStringLiteral("18.99 kb/sec"));
    f.setLabel(ProgressLabel::FileDescr, QStringLiteral("PROG01.ZIP  Programma principale"));
    f.setLabel(ProgressLabel::BytesReceivedFile, QStringLiteral("456,789"));
    f.setLabel(ProgressLabel::SizeFile, QStringLiteral("(di 1,000,000)"));
    f.setLabel(ProgressLabel::TimeElapsedFile, QStringLiteral("24 sec"));
    f.setLabel(ProgressLabel::TimeRemainingFile, QStringLiteral("29 sec"));
    // Tot bar at one eighth of its usable width, (4740 - 60) / 8 = 585 twips; File bar at 45%,
    // (4425 - 60) * 45 / 100 = 1964 twips.
    f.setBarWidth(ProgressBar::Tot, (f.frameWidth(ProgressBar::Tot) - 60) / 8);
    f.setBarWidth(ProgressBar::File, (f.frameWidth(ProgressBar::File) - 60) * 45 / 100);
    // SaveScreen is expected to give a non-empty result for the saved picture.
    EXPECT_FALSE(test::SaveScreen(f, QStringLiteral("frmDownload")).isEmpty());
}
