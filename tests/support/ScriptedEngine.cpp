/*
 * Plays a scripted download engine for tests. Each openUrl takes the next EngineAttempt from the
 * queue, or else from onOpen, and that attempt decides the open and read answers, the bytes put in
 * the local file and when the transfer ends. Time is the installed clock's steady reading, so a
 * transfer started by readFile ends only when tick() finds the clock past its start plus endAfter,
 * or when closeUrl stops it; ending writes the file first and the eventfd after. Every call except
 * the three setters is logged in calls with its clock time, which trace, openedUrls and openTimes
 * read back. Misuse by the code under test is reported with ADD_FAILURE and does not stop the
 * test.
 */
#include "ScriptedEngine.h"

#include "Clock.h"
#include "text/CodePage.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace veltoweb::test {

namespace {

// The steady clock, as the real engine times its transfers.
double clockSeconds()
{
    // All engine timings compare these seconds, so they move only when the installed clock is
    // advanced.
    return std::chrono::duration<double>(currentClock().steadyNow().time_since_epoch()).count();
}

// A zero poll timeout makes this a check, not a wait: it is true while the eventfd's counter holds
// a signal nobody has read; a failing poll counts as not pending.
bool eventPending(int fd)
{
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

void writeLocalFile(const QString &path, const QByteArray &bytes)
{
    // Truncate cuts an existing file to zero before the write; a file that cannot be opened is
    // left as it is, with no report.
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

}  // namespace

void ScriptedEngine::record(const QString &name, int32_t result, const QByteArray &url, const QByteArray &path)
{
    calls.push_back(EngineCall{name, result, url, path, clockSeconds()});
}

int32_t ScriptedEngine::init()
{
    record(QStringLiteral("init"), initResult);
    return initResult;
}

int32_t ScriptedEngine::openUrl(const QByteArray &url, const QByteArray &localPath)
{
    // running_ stays true until closeUrl answers 0, so opening again without a completed close
    // fails the test.
    if (running_ || opening_)
        ADD_FAILURE() << "openUrl while a transfer is still running (closeUrl has not answered 0)";
    // Queued attempts come first, then onOpen; with neither, the open fails with error code 2.
    if (!attempts.empty()) {
        current_ = attempts.front();
        attempts.pop_front();
    } else if (onOpen) {
        current_ = onOpen(url);
    } else {
        current_ = EngineAttempt{};
        current_.openResult = -1;
        current_.errorCode = 2;
    }
    opened_ = current_.openResult == 0;
    localPath_ = QFile::decodeName(localPath);  // the file system's spelling, as the real engine uses it
    // The resume request is used up by this opening even if it fails, so a later open without a
    // new setResume starts from zero.
    const ResumeAsk asked = pendingResume_;
    pendingResume_ = ResumeAsk{};
    resumedFrom_ = 0;
    kept_.clear();
    if (current_.resumes && asked.offset <= 0)
        ADD_FAILURE() << "the attempt continues a file, yet no resume was asked for";
    // Example: an asked offset of 100 against a 60-byte local file reads 60 bytes, reports a
    // failure, and resumes from 60 with those 60 bytes kept.
    if (opened_ && current_.resumes && asked.offset > 0) {
        QFile f(localPath_);
        if (f.open(QIODevice::ReadOnly))
            kept_ = f.read(asked.offset);
        if (kept_.size() != asked.offset)
            ADD_FAILURE() << "a resume asked for past the local file's end";
        resumedFrom_ = kept_.size();
    }
    // A failed open leaves the file untouched and saves errorCode for getLastError.
    if (opened_)
        writeLocalFile(localPath_, kept_);  // created, or emptied (but for the bytes kept)
    else
        lastError_ = current_.errorCode;
    // The busy count starts again with each attempt.
    closeBusyLeft_ = current_.closeBusy;
    record(QStringLiteral("open"), current_.openResult, url, localPath);
    return current_.openResult;
}

int32_t ScriptedEngine::startOpenUrl(const QByteArray &url, const QByteArray &localPath, int eventFd)
{
    if (eventPending(eventFd))
        ADD_FAILURE() << "startOpenUrl with an event still signalled: it was not reset";
    // openUrl's answer is not returned here: startOpenUrl always answers 0, and finishOpenUrl
    // gives the opening's answer.
    openUrl(url, localPath);
    opening_ = true;
    openEventFd_ = eventFd;
    openEndsAt_ = clockSeconds() + current_.openAfter;
    // With openAfter 0, the eventfd is already signalled when this returns.
    tick();  // an opening that takes no time has ended at once
    return 0;
}

void ScriptedEngine::signal(int fd)
{
    // An eventfd write adds the 8-byte value to its counter, which makes it readable for poll.
    const uint64_t one = 1;
    if (fd < 0 || ::write(fd, &one, sizeof one) != static_cast<ssize_t>(sizeof one))
        ADD_FAILURE() << "cannot signal the completion event";
}

void ScriptedEngine::endOpening()
{
    opening_ = false;
    signal(openEventFd_);
}

int32_t ScriptedEngine::finishOpenUrl()
{
    if (opening_)
        ADD_FAILURE() << "finishOpenUrl before the opening signalled its end";
    return current_.openResult;
}

int32_t ScriptedEngine::setMaxBytes(int64_t limit)
{
    maxBytes.push_back(limit);
    return 0;
}

int32_t ScriptedEngine::setMaxRate(int64_t bytesPerSecond)
{
    maxRates.push_back(bytesPerSecond);
    return maxRateResult;
}

int32_t ScriptedEngine::setResume(int64_t offset, const QByteArray &validator)
{
    resumeAsks.push_back(ResumeAsk{offset, validator});
    // When setResume is called more than once before an open, only the last request is used.
    pendingResume_ = resumeAsks.back();
    return 0;
}

int32_t ScriptedEngine::readFile(int eventFd)
{
    if (!opened_)
        ADD_FAILURE() << "readFile without an open URL";
    if (eventPending(eventFd))
        ADD_FAILURE() << "readFile with an event still signalled: it was not reset";
    record(QStringLiteral("read"), current_.readResult);
    // A failing read leaves running_ false, so no transfer starts and closeUrl has nothing to
    // stop.
    if (current_.readResult != 0) {
        lastError_ = current_.errorCode;
        return current_.readResult;
    }
    eventFd_ = eventFd;
    running_ = true;
    ended_ = false;
    bytesTotal_ = 0;
    errorFlag_ = 0;
    startSeconds_ = clockSeconds();
    tick();  // a transfer that takes no time has ended at once
    return 0;
}

// After the end this returns the final count; while running it counts only whole seconds. Example:
// 1000 bytes per second and 2.9995 s since readFile give floor(2.9995 + 0.001) = 3, so 3000 bytes,
// capped at the body size or sparseTo. The 1e-3 lets a clock step landing just under a whole
// second count that second.
int32_t ScriptedEngine::bytesNow() const
{
    if (ended_)
        return bytesTotal_;
    if (!running_ || current_.bytesPerSec <= 0)
        return 0;
    const double secs = std::floor(clockSeconds() - startSeconds_ + 1e-3);
    const double bytes = std::max(0.0, secs) * current_.bytesPerSec;
    // Example of the wrap: a sparseTo of 3221225472 is 3221225472 as uint32 and -1073741824 as
    // int32.
    const double whole = current_.sparseTo >= 0 ? static_cast<double>(current_.sparseTo) : current_.body.size();
    // A 32-bit count, wrapping past 2 GiB as the library's does.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::min<double>(bytes, whole))));
}

int32_t ScriptedEngine::getBytesRead(int32_t *errorFlag)
{
    const int32_t bytes = bytesNow();
    // A null errorFlag is allowed; only the byte count is returned then.
    if (errorFlag)
        *errorFlag = errorFlag_;
    record(QStringLiteral("bytes"), bytes);
    return bytes;
}

void ScriptedEngine::finishTransfer(bool failed)
{
    // A failed transfer keeps only the bytes reported so far, and a finished one keeps the whole
    // body. Either way, the kept resume bytes come first: 100 kept plus a 50-byte body leaves 150
    // bytes on disk.
    const int32_t bytes = failed ? bytesNow() : static_cast<int32_t>(current_.body.size());
    writeLocalFile(localPath_, kept_ + current_.body.left(bytes));
    bytesTotal_ = bytes;
    if (!failed && current_.sparseTo >= 0) {
        QFile(localPath_).resize(current_.sparseTo);  // ftruncate: a hole, no bytes written
        bytesTotal_ = static_cast<int32_t>(static_cast<uint32_t>(current_.sparseTo));
    }
    // The -1 flag is what getBytesRead reports from now on.
    if (failed) {
        errorFlag_ = -1;
        lastError_ = current_.errorCode;
    }
    // ended_ is set before the signal, so a waiter woken by the event reads the final count.
    ended_ = true;
    signal(eventFd_);
}

void ScriptedEngine::tick()
{
    // The 1e-3 tolerance matches the one for the transfer's end, so an opening and a transfer can
    // both end in one tick.
    if (opening_ && clockSeconds() >= openEndsAt_ - 1e-3)
        endOpening();
    if (!running_ || ended_ || current_.endAfter < 0)
        return;
    if (clockSeconds() >= startSeconds_ + current_.endAfter - 1e-3)  // day counts carry rounding noise
        finishTransfer(current_.fails);
}

// 1e12 stands for never, so ScriptedProgressView's min with its wait step keeps the wait step.
double ScriptedEngine::secondsUntilEnd() const
{
    if (opening_)
        return std::max(0.0, openEndsAt_ - clockSeconds());
    if (!running_ || ended_ || current_.endAfter < 0)
        return 1e12;
    return std::max(0.0, startSeconds_ + current_.endAfter - clockSeconds());
}

int32_t ScriptedEngine::closeUrl()
{
    // A busy answer changes no state: a running transfer keeps running and its file is untouched.
    if (closeBusyLeft_ > 0) {
        --closeBusyLeft_;
        record(QStringLiteral("close"), -1);
        return -1;
    }
    // The worker signals the event it holds: the run must keep it open until then.
    for (int fd : {opening_ ? openEventFd_ : -1, running_ && !ended_ ? eventFd_ : -1})
        if (fd >= 0 && ::fcntl(fd, F_GETFD) == -1)
            ADD_FAILURE() << "closeUrl after the completion event was released";
    if (opening_) {
        // Stopped while opening: the worker signals its end; nothing is open after it.
        endOpening();
        // Clearing opened_ makes a later readFile without a new open a reported failure.
        opened_ = false;
    }
    if (running_ && !ended_) {
        // Stopped: the worker keeps what it has written and signals its end.
        const int32_t bytes = bytesNow();
        // The body is cut to the bytes reported so far, so finishTransfer(false) writes kept_ plus
        // exactly those bytes, and the error flag stays 0.
        current_.body = current_.body.left(bytes);
        finishTransfer(false);
    }
    // Only this answer of 0 clears running_, which lets the next openUrl through without a
    // failure.
    running_ = false;
    opened_ = false;
    record(QStringLiteral("close"), 0);
    return 0;
}

int32_t ScriptedEngine::getLastError()
{
    // lastError_ is set only by failures and never cleared, so a later success still reports the
    // most recent failure's code.
    record(QStringLiteral("error"), lastError_);
    return lastError_;
}

int32_t ScriptedEngine::end()
{
    record(QStringLiteral("end"), 0);
    opened_ = false;
    return 0;
}

// Example: open 0, read 0, bytes, bytes, close 0 gives "open:0 read:0 bytes* close:0"; init, end
// and error are shown without a result.
QString ScriptedEngine::trace() const
{
    QStringList parts;
    for (const EngineCall &c : calls) {
        if (c.name == QLatin1String("bytes")) {
            // Since bytes entries append nothing else, a run of polls finds "bytes*" last and adds
            // no second one.
            if (parts.isEmpty() || parts.last() != QLatin1String("bytes*"))
                parts << QStringLiteral("bytes*");
            continue;
        }
        if (c.name == QLatin1String("error") || c.name == QLatin1String("init") || c.name == QLatin1String("end"))
            parts << c.name;
        else
            parts << c.name + QLatin1Char(':') + QString::number(c.result);
    }
    return parts.join(QLatin1Char(' '));
}

QStringList ScriptedEngine::openedUrls() const
{
    QStringList urls;
    for (const EngineCall &c : calls)
        if (c.name == QLatin1String("open"))
            urls << FromCodePage(c.url);
    return urls;
}

std::vector<double> ScriptedEngine::openTimes() const
{
    std::vector<double> times;
    // The base is the first call of any kind, and each open is rounded to whole seconds. Example:
    // init at 100.0 and opens at 100.0 and 130.4 give {0, 30}.
    const double base = calls.empty() ? 0 : calls.front().atSeconds;
    for (const EngineCall &c : calls)
        if (c.name == QLatin1String("open"))
            times.push_back(std::round(c.atSeconds - base));
    return times;
}

}  // namespace veltoweb::test
