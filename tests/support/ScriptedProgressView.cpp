/*
 * Stands in for the progress window. Each setter stores the current label, bar or pointer value
 * and appends it to a log, which the history getters filter by label or bar. waitForEvents does
 * not sleep: it moves the FakeClock and then calls the engine's tick, so a transfer that is due
 * within the wait ends and signals before the wait checks the event. onWake and onMessages let a
 * test act at a numbered wait or pump.
 */
#include "ScriptedProgressView.h"

#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace veltoweb::test {

namespace {

// Reads the eventfd's counter when it is signalled; true when it was.
bool consumeEvent(int fd)
{
    // Reading an eventfd resets its counter to zero, so each signal is seen by one wait only.
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLIN))
        return false;
    uint64_t value = 0;
    return ::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

bool eventPending(int fd)
{
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

}  // namespace

QString ScriptedProgressView::label(ProgressLabel l) const
{
    const auto it = labels.find(l);
    return it == labels.end() ? QString() : it->second;
}

QStringList ScriptedProgressView::labelHistory(ProgressLabel l) const
{
    QStringList texts;
    for (const auto &[which, text] : labelLog)
        if (which == l)
            texts << text;
    return texts;
}

std::vector<int> ScriptedProgressView::barHistory(ProgressBar b) const
{
    std::vector<int> widths;
    for (const auto &[which, width] : barLog)
        if (which == b)
            widths.push_back(width);
    return widths;
}

void ScriptedProgressView::setLabel(ProgressLabel l, const QString &text)
{
    labels[l] = text;
    labelLog.emplace_back(l, text);
}

void ScriptedProgressView::setCaption(const QString &text)
{
    caption = text;
}

int ScriptedProgressView::frameWidth(ProgressBar bar) const
{
    return bar == ProgressBar::Tot ? totFrameWidth : fileFrameWidth;
}

void ScriptedProgressView::setBarWidth(ProgressBar bar, int twips)
{
    bars[bar] = twips;
    barLog.emplace_back(bar, twips);
}

void ScriptedProgressView::setBusyPointer(bool busy)
{
    pointerLog.push_back(busy);
}

WaitResult ScriptedProgressView::waitForEvents(int eventFd, int wakeFd, int ms)
{
    ++wakeups;
    // Once the limit is passed, the exception ends a run that would otherwise spin forever on a
    // clock that only moves when it waits.
    if (wakeups > maxWakeups)
        throw std::runtime_error("ScriptedProgressView: the run keeps waiting (hung?)");
    // A wake on wakeFd is taken only while no completion is pending, so completion wins when both
    // are set; the clock does not move for such a wake.
    if (!eventPending(eventFd) && consumeEvent(wakeFd)) {
        if (onWake)
            onWake(wakeups);
        return WaitResult::InputOrTimeout;
    }
    if (!eventPending(eventFd)) {
        // Example: a 500 ms wait with the engine's transfer due in 0.2 s moves the clock by 0.2 s.
        // The tick then ends the transfer and writes the event, and this same wait returns
        // Signalled.
        double step = ms / 1000.0;
        if (engine_)
            step = std::min(step, engine_->secondsUntilEnd());
        clock_.advanceSeconds(step);
        if (engine_)
            engine_->tick();
    }
    const WaitResult result = consumeEvent(eventFd) ? WaitResult::Signalled : WaitResult::InputOrTimeout;
    if (onWake)
        onWake(wakeups);
    return result;
}

void ScriptedProgressView::processMessages()
{
    ++pumps;
    if (onMessages)
        onMessages(pumps);
}

}  // namespace veltoweb::test
