// The terminal form of the progress window on a real pseudo-terminal: the
// block fits the terminal's width (and follows a resize) with whole captions,
// a stopped run leaves its block alone, and the plain lines of a file that
// never opened carry that file's own figures.
#include "Forms.h"
#include "common/TtyIo.h"
#include "download/DownloadTtyView.h"

#include <QRegularExpression>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace veltoweb {
namespace {

// Like the task of the Qt tests, with an onStop hook so a test can write to the terminal when the
// stop press arrives.
struct Task : ProgressTask {
    std::function<void(ProgressView &)> body;
    std::function<void()> onStop;
    void perform(ProgressView &view) override
    {
        if (body)
            body(view);
    }
    void stopPressed() override
    {
        if (onStop)
            onStop();
    }
};

// The terminal output is a pseudo-terminal of a given width.
class Pty {
public:
    // The terminal is 50 rows by the given number of columns. Only output is redirected to the
    // slave side; the master side is read by drain.
    explicit Pty(unsigned short columns)
    {
        winsize size{};
        size.ws_row = 50;
        size.ws_col = columns;
        EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        fcntl(master_, F_SETFL, O_NONBLOCK);
        tty::Redirect(-1, slave_);
    }
    // The redirect is undone before the descriptors are closed.
    ~Pty()
    {
        tty::Redirect(-1, -1);
        close(slave_);
        close(master_);
    }
    void resize(unsigned short columns)
    {
        winsize size{};
        size.ws_row = 50;
        size.ws_col = columns;
        // Setting the size on the master side changes what the slave reports, so the view's next
        // draw sees the new width.
        EXPECT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
    }
    // What was written since the last call, raw.
    QString drain()
    {
        QByteArray all;
        char buf[4096];
        ssize_t n;
        while ((n = read(master_, buf, sizeof buf)) > 0)
            all.append(buf, n);
        return QString::fromLocal8Bit(all);
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// The lines a block shows, without the cursor controls.
QStringList Lines(QString raw)
{
    // Removes control sequences with a numeric argument, such as "\x1b[5A" and "\x1b[J", and every
    // carriage return. For example, "\x1b[3Aab\r\ncd\n" gives ["ab", "cd"] once the empty piece
    // after the final newline is dropped.
    raw.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9]*[A-Za-z]")));
    raw.remove(QLatin1Char('\r'));
    QStringList lines = raw.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Sets every label and a half-full Tot bar, so the block has all of its lines to lay out.
void Fill(ProgressView &v)
{
    v.setCaption(QStringLiteral("Scaricamento di AGG2024A  (Completamento)"));
    v.setLabel(ProgressLabel::BytesReceivedTot, QStringLiteral("1,234,567"));
    v.setLabel(ProgressLabel::SizeTot, QStringLiteral("(di 9,876,543)"));
    v.setLabel(ProgressLabel::TimeElapsedTot, QStringLiteral("1 min 5 sec"));
    v.setLabel(ProgressLabel::TimeRemainingTot, QStringLiteral("7 min 40 sec"));
    v.setLabel(ProgressLabel::Speed, QStringLiteral("18.99 kb/sec"));
    v.setLabel(ProgressLabel::FileDescr, QStringLiteral("PROG01.ZIP  Programma principale"));
    v.setLabel(ProgressLabel::BytesReceivedFile, QStringLiteral("456,789"));
    v.setLabel(ProgressLabel::SizeFile, QStringLiteral("(di 1,000,000)"));
    v.setLabel(ProgressLabel::TimeElapsedFile, QStringLiteral("24 sec"));
    v.setLabel(ProgressLabel::TimeRemainingFile, QStringLiteral("29 sec"));
    v.setBarWidth(ProgressBar::Tot, DownloadModel::maxBarWidth(ProgressBar::Tot) / 2);
}

// Every line fits, every caption is whole, every value is whole on the line
// of its caption or the next one.
void ExpectFits(const QStringList &lines, int columns)
{
    // The joined lines appear with any failure, to show the whole layout.
    SCOPED_TRACE(lines.join(QLatin1Char('|')).toStdString());
    for (const QString &line : lines)
        EXPECT_LT(line.size(), columns) << line.toStdString();
    const struct {
        const char *caption;
        const char *value;
    } fields[] = {
        {"Totale bytes ricevuti:", "1,234,567 (di 9,876,543)"},
        {"Tempo totale trascorso:", "1 min 5 sec"},
        {"Tempo totale rimanente stimato:", "7 min 40 sec"},
        {"Velocita' media di ricezione:", "18.99 kb/sec"},
        {"File corrente:", "PROG01.ZIP  Programma principale"},
        {"Bytes ricevuti:", "456,789 (di 1,000,000)"},
        {"Tempo trascorso:", "24 sec"},
        {"Tempo rimanente stimato:", "29 sec"},
    };
    for (const auto &f : fields) {
        const QString caption = QString::fromLatin1(f.caption);
        // Looks for the first line that starts with the caption, so a caption split across two
        // lines is not found and fails the ASSERT.
        qsizetype at = -1;
        for (qsizetype i = 0; i < lines.size() && at < 0; ++i)
            if (lines[i].startsWith(caption))
                at = i;
        ASSERT_GE(at, 0) << f.caption;
        const QString here = lines[at].mid(caption.size()).trimmed();
        const QString next = at + 1 < lines.size() ? lines[at + 1].trimmed() : QString();
        // The value may follow the caption on its line, or fill the next line when nothing follows
        // the caption.
        EXPECT_TRUE(here == QLatin1String(f.value) || (here.isEmpty() && next == QLatin1String(f.value))) << f.caption;
    }
    // Two bars, each within the line.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\[[#-]+\\]$"))).size(), 2);
}

TEST(DownloadTtyFit, TheBlockFitsTheTerminalWithWholeCaptions)
{
    // At 40 columns the captions and values have to wrap; at 120 each field fits on one line.
    for (const unsigned short columns : {40, 120}) {
        SCOPED_TRACE(columns);
        Pty pty(columns);
        Task t;
        DownloadModel m(t);
        DownloadTtyView view(m);
        Fill(view);
        view.processMessages();
        const QStringList lines = Lines(pty.drain());
        ExpectFits(lines, columns);
        if (columns == 120) {  // wide enough: one line each
            EXPECT_TRUE(lines.contains(QStringLiteral("Tempo totale rimanente stimato: 7 min 40 sec")));
        }
    }
}

TEST(DownloadTtyFit, TheBlockFollowsAResizeAndClearsWhatItNoLongerCovers)
{
    Pty pty(120);
    Task t;
    DownloadModel m(t);
    DownloadTtyView view(m);
    Fill(view);
    view.processMessages();
    // The number of lines in the wide block; the redraw after the resize must move up by this
    // count.
    const qsizetype wide = Lines(pty.drain()).size();

    pty.resize(40);
    // A changed label is needed, since an unchanged one draws nothing and the resize alone would
    // not show.
    view.setLabel(ProgressLabel::Speed, QStringLiteral("19.01 kb/sec"));
    view.processMessages();
    const QString raw = pty.drain();
    EXPECT_TRUE(raw.startsWith(QStringLiteral("\x1b[%1A").arg(wide)));  // drawn over the old block
    const QStringList narrow = Lines(raw);
    // Narrower columns wrap into more lines than the wide block had.
    EXPECT_GT(narrow.size(), wide);
    for (const QString &line : narrow)
        EXPECT_LT(line.size(), 40) << line.toStdString();

    pty.resize(120);
    view.setLabel(ProgressLabel::Speed, QStringLiteral("19.02 kb/sec"));
    view.processMessages();
    const QString back = pty.drain();
    // Going back moves up by the narrow block's count; the shorter new block is then followed by a
    // clear to the end of the screen.
    EXPECT_TRUE(back.startsWith(QStringLiteral("\x1b[%1A").arg(narrow.size())));
    EXPECT_TRUE(back.endsWith(QStringLiteral("\x1b[J")));  // the longer block's last lines are wiped
    EXPECT_EQ(Lines(back).size(), wide);
}

TEST(DownloadTtyFit, AStoppedRunDoesNotPrintItsBlockAgain)
{
    Pty pty(80);
    Task t;
    bool stopped = false;
    t.onStop = [&] {
        // Stands in for the stop question being asked and answered "1" on the terminal.
        tty::Write(QStringLiteral("Interrompere? Scelta [2]: 1\n"));  // the stop question, answered
        stopped = true;
    };
    t.body = [&](ProgressView &v) {
        Fill(v);
        v.processMessages();
        // SIGINT is raised on the run's own thread; the next processMessages hands the stop press
        // to onStop.
        raise(SIGINT);
        v.processMessages();  // Ctrl-C: the stop question
        v.processMessages();  // the run winds down
        v.waitForEventOrInput(-1, 0);
    };
    ShowProgressTty(t);
    EXPECT_TRUE(stopped);
    const QString out = pty.drain();
    // The block is printed once, before the question, and not printed again below the answer.
    EXPECT_EQ(out.count(QStringLiteral("Tempo totale rimanente stimato:")), 1) << out.toStdString();
    EXPECT_TRUE(out.trimmed().endsWith(QStringLiteral("Scelta [2]: 1"))) << out.toStdString();

    // Figures that change again (the user went on) are drawn anew below the question.
    Task goesOn;
    // Answer "2": the run carries on.
    goesOn.onStop = [] { tty::Write(QStringLiteral("Interrompere? Scelta [2]: 2\n")); };
    goesOn.body = [](ProgressView &v) {
        Fill(v);
        v.processMessages();
        raise(SIGINT);
        v.processMessages();
        v.setLabel(ProgressLabel::Speed, QStringLiteral("20.00 kb/sec"));
        v.processMessages();
    };
    ShowProgressTty(goesOn);
    const QString again = pty.drain();
    // Once before the question, and once more after the speed changes.
    EXPECT_EQ(again.count(QStringLiteral("Tempo totale rimanente stimato:")), 2);
    // The new figure must come after the answer, not overwrite the block above it.
    EXPECT_GT(again.lastIndexOf(QStringLiteral("20.00 kb/sec")), again.indexOf(QStringLiteral("Scelta [2]: 2")));
}

TEST(DownloadTtyFit, AFileThatNeverOpenedClosesWithItsOwnFigures)
{
    int out[2];
    ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
    // A pipe as output selects the plain-line form; input is not redirected.
    tty::Redirect(-1, out[1]);
    Task t;
    t.body = [](ProgressView &v) {
        v.setCaption(QStringLiteral("Scaricamento di AGG1"));
        v.setLabel(ProgressLabel::FileDescr, QStringLiteral("a.zip  Primo"));
        v.setLabel(ProgressLabel::SizeFile, QStringLiteral("(di 1,024)"));
        v.processMessages();
        v.setLabel(ProgressLabel::BytesReceivedFile, QStringLiteral("1,024"));
        v.setLabel(ProgressLabel::TimeElapsedFile, QStringLiteral("2 sec"));
        v.processMessages();
        // The second file's URL never opens: no figure of its own arrives.
        v.setLabel(ProgressLabel::FileDescr, QStringLiteral("b.zip  Secondo"));
        v.setLabel(ProgressLabel::SizeFile, QStringLiteral("(di 2,048)"));
        v.processMessages();
    };
    ShowProgressTty(t);
    tty::Redirect(-1, -1);
    char buf[4096];
    // One read is enough here: the expected text is far under 4096 bytes, and all of it was
    // written before the read.
    const ssize_t n = read(out[0], buf, sizeof buf);
    close(out[0]);
    close(out[1]);
    ASSERT_GT(n, 0);
    // The second file's figures line shows 0 bytes and 0 time, not the first file's 1,024 and 2
    // sec.
    EXPECT_EQ(QString::fromLocal8Bit(buf, n), QStringLiteral("Scaricamento di AGG1\n"
                                                             "File: a.zip  Primo (di 1,024)\n"
                                                             "  Bytes ricevuti: 1,024 (di 1,024)  Tempo trascorso: 2 sec\n"
                                                             "File: b.zip  Secondo (di 2,048)\n"
                                                             "  Bytes ricevuti: 0 (di 2,048)  Tempo trascorso: 0\n"));
}

}  // namespace
}  // namespace veltoweb
