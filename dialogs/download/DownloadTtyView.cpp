#include "download/DownloadTtyView.h"

#include "common/TtyIo.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <unistd.h>

namespace veltoweb {

namespace {

volatile std::sig_atomic_t interrupted = 0;
struct sigaction previousAction;
int installed = 0;

void OnInterrupt(int) { interrupted = 1; }

constexpr int MaxBarChars = 40;
constexpr int MinLineWidth = 12;  // narrower terminals get lines that wrap

QString TextBar(const DownloadModel &m, ProgressBar bar, int width)
{
    const int chars = std::clamp(width - 2, 1, MaxBarChars);
    const int max = DownloadModel::maxBarWidth(bar);
    const int filled = max > 0 ? static_cast<int>(static_cast<int64_t>(m.barWidth(bar)) * chars / max) : 0;
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(chars - filled, QLatin1Char('-'))
           + QLatin1Char(']');
}

// text in at most width characters: a longer one ends in "..." (plain dots:
// the terminal's character set may have no ellipsis).
QString Elided(const QString &text, int width)
{
    if (text.size() <= width)
        return text;
    return text.left(std::max(width - 3, 0)) + QStringLiteral("...");
}

// A caption and its value on one line when both fit, else the value indented
// on the next line (elided there when even that is too long).
void AddField(QStringList &lines, const QString &caption, const QString &value, int width)
{
    const QString both = caption + QLatin1Char(' ') + value;
    if (both.size() <= width) {
        lines << both;
        return;
    }
    lines << Elided(caption, width);
    lines << Elided(QStringLiteral("  ") + value, width);
}

}  // namespace

StopOnInterrupt::StopOnInterrupt()
{
    if (installed++ > 0)
        return;
    interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: poll() returns at once with EINTR
    sigaction(SIGINT, &sa, &previousAction);
}

StopOnInterrupt::~StopOnInterrupt()
{
    if (--installed > 0)
        return;
    sigaction(SIGINT, &previousAction, nullptr);
    interrupted = 0;
}

bool StopOnInterrupt::takeInterrupt()
{
    if (!interrupted)
        return false;
    interrupted = 0;
    return true;
}

bool StopOnInterrupt::pending() { return interrupted != 0; }

DownloadTtyView::DownloadTtyView(DownloadModel &model) : model_(model), inPlace_(tty::OutputIsTerminal()) {}

void DownloadTtyView::setLabel(ProgressLabel label, const QString &text)
{
    if (label == ProgressLabel::FileDescr) {
        startFile(text);
        return;
    }
    model_.setLabel(label, text);
    dirty_ = true;
}

void DownloadTtyView::startFile(const QString &descr)
{
    if (!inPlace_) {
        printFileEnd();
        fileStartPending_ = true;
    }
    model_.startFile(descr);
    dirty_ = true;
}

void DownloadTtyView::setCaption(const QString &caption)
{
    model_.setCaption(caption);
    if (!inPlace_) {
        pending_ += caption + QLatin1Char('\n');
        writePending();
    }
    dirty_ = true;
}

int DownloadTtyView::frameWidth(ProgressBar bar) const { return DownloadModel::frameWidth(bar); }

void DownloadTtyView::setBarWidth(ProgressBar bar, int twips)
{
    model_.setBarWidth(bar, twips);
    dirty_ = true;
}

void DownloadTtyView::setBusyPointer(bool) {}  // a terminal has no pointer

WaitResult DownloadTtyView::waitForEvents(int eventFd, int wakeFd, int ms)
{
    const WaitResult result = wait(eventFd, wakeFd, ms);
    lastSignalled_ = result == WaitResult::Signalled;
    if (!lastSignalled_)
        pumpDue_ = true;  // a time-out, input or a signal: the host may have news
    return result;
}

WaitResult DownloadTtyView::wait(int eventFd, int wakeFd, int ms)
{
    flush();
    if (StopOnInterrupt::pending())
        return WaitResult::InputOrTimeout;
    if (const std::optional<WaitResult> now = TakeSignalAlreadyThere(eventFd, wakeFd))
        return *now;
    const int inputFd = tty::InputFd();
    // Input that nobody has read yet stays readable: it is watched again only
    // once it has been taken, so it cannot make the wait spin. Whether it was
    // is looked at after a wait the event did not end; while the event ends
    // every wait, the messages are processed often enough anyway.
    if (!inputArmed_ && !lastSignalled_) {
        pollfd probe{inputFd, POLLIN, 0};
        if (::poll(&probe, 1, 0) == 0)
            inputArmed_ = true;
    }
    pollfd fds[3];
    nfds_t n = 0;
    int inputIndex = -1;
    for (const int fd : {eventFd, wakeFd})
        if (fd >= 0)
            fds[n++] = pollfd{fd, POLLIN, 0};
    if (inputArmed_ && inputFd >= 0) {
        inputIndex = static_cast<int>(n);
        fds[n++] = pollfd{inputFd, POLLIN, 0};
    }
    const int r = ::poll(fds, n, ms < 0 ? 0 : ms);
    if (r <= 0)
        return WaitResult::InputOrTimeout;  // time-out, or Ctrl-C (EINTR)
    // The wake signal is taken too: left, it would end every later wait at once.
    if (TakeSignalAlreadyThere(eventFd, wakeFd) == WaitResult::Signalled)
        return WaitResult::Signalled;
    if (inputIndex >= 0 && fds[inputIndex].revents != 0)
        inputArmed_ = false;
    return WaitResult::InputOrTimeout;
}

void DownloadTtyView::processMessages()
{
    flush();
    // The host's own input (its cancel request, a signal it watches) is served
    // here too: after a wait that a time-out, input or a signal ended, and at
    // least every kPumpInterval while the engine's event ends every wait (a
    // run of small files would otherwise pay for it several times a file).
    const auto now = std::chrono::steady_clock::now();
    if (QCoreApplication::instance() && (pumpDue_ || now - lastPump_ >= kPumpInterval)) {
        pumpDue_ = false;
        lastPump_ = now;
        QCoreApplication::processEvents();
    }
    // The stop question goes below the figures. They are drawn anew under it
    // only when they change again (the user went on); a stopped run leaves
    // the last block where it was.
    if (StopOnInterrupt::takeInterrupt())
        model_.stop();
}

void DownloadTtyView::finish()
{
    flush();
    if (inPlace_) {
        drawnLines_ = 0;
        return;
    }
    printFileEnd();
    writePending();
}

QStringList DownloadTtyView::screenLines(int columns) const
{
    const int width = std::max(columns - 1, MinLineWidth);  // the last column would wrap on some terminals
    const auto l = [this](ProgressLabel x) { return model_.label(x); };
    QStringList lines;
    lines << Elided(model_.caption(), width);
    AddField(lines, QStringLiteral("Totale bytes ricevuti:"), l(ProgressLabel::BytesReceivedTot) + QLatin1Char(' ') + l(ProgressLabel::SizeTot), width);
    lines << TextBar(model_, ProgressBar::Tot, width);
    AddField(lines, QStringLiteral("Tempo totale trascorso:"), l(ProgressLabel::TimeElapsedTot), width);
    AddField(lines, QStringLiteral("Tempo totale rimanente stimato:"), l(ProgressLabel::TimeRemainingTot), width);
    AddField(lines, QStringLiteral("Velocita' media di ricezione:"), l(ProgressLabel::Speed), width);
    AddField(lines, QStringLiteral("File corrente:"), l(ProgressLabel::FileDescr), width);
    AddField(lines, QStringLiteral("Bytes ricevuti:"), l(ProgressLabel::BytesReceivedFile) + QLatin1Char(' ') + l(ProgressLabel::SizeFile), width);
    lines << TextBar(model_, ProgressBar::File, width);
    AddField(lines, QStringLiteral("Tempo trascorso:"), l(ProgressLabel::TimeElapsedFile), width);
    AddField(lines, QStringLiteral("Tempo rimanente stimato:"), l(ProgressLabel::TimeRemainingFile), width);
    return lines;
}

void DownloadTtyView::flush()
{
    if (!inPlace_) {
        if (fileStartPending_)
            printFileStart();
        writePending();
        return;
    }
    if (!dirty_)
        return;
    dirty_ = false;
    QString out;
    // Redrawn over the last block only when nothing was written below it
    // since (a prompt, say); otherwise a fresh block starts under that.
    if (drawnLines_ > 0 && tty::WriteCount() == lastWrite_)
        out += QStringLiteral("\x1b[%1A").arg(drawnLines_);
    // The width is read at every drawing, so the block follows a resize.
    const QStringList lines = screenLines(tty::OutputColumns());
    for (const QString &line : lines)
        out += QStringLiteral("\r\x1b[K") + line + QLatin1Char('\n');
    out += QStringLiteral("\x1b[J");  // the rest of a longer block drawn before
    drawnLines_ = static_cast<int>(lines.size());
    tty::Write(out);
    lastWrite_ = tty::WriteCount();
}

void DownloadTtyView::printFileStart()
{
    fileStartPending_ = false;
    fileOpen_ = true;
    pending_ += QStringLiteral("File: %1 %2\n").arg(model_.label(ProgressLabel::FileDescr),
                                                   model_.label(ProgressLabel::SizeFile));
}

void DownloadTtyView::printFileEnd()
{
    if (fileStartPending_)
        printFileStart();
    if (!fileOpen_)
        return;
    fileOpen_ = false;
    // Kept until the next file's start line (or the end), so a file costs one write.
    pending_ += QStringLiteral("  Bytes ricevuti: %1 %2  Tempo trascorso: %3\n")
                    .arg(model_.label(ProgressLabel::BytesReceivedFile), model_.label(ProgressLabel::SizeFile),
                         model_.label(ProgressLabel::TimeElapsedFile));
}

void DownloadTtyView::writePending()
{
    if (pending_.isEmpty())
        return;
    tty::Write(pending_);
    pending_.clear();
}

}  // namespace veltoweb
