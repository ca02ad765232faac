// A download engine whose answers a test scripts attempt by attempt. It
// behaves like the library engine where the session core can see it: a
// successful open creates (empties) the local file, a transfer ends by
// writing the local file's bytes and then the completion eventfd, and
// closeUrl stops a running transfer. Time is the installed clock's steady time: a
// transfer ends once the clock has moved far enough past its start, which
// ScriptedProgressView checks with tick() after each wait.
#pragma once

#include "Engine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace veltoweb::test {

// What the engine does for one openUrl and the transfer after it.
struct EngineAttempt {
    int32_t openResult = 0;    // openUrl's answer (0 or -1)
    int32_t readResult = 0;    // readFile's answer (0 or -1)
    int32_t errorCode = 0;     // the saved error code of a failure of this attempt
    QByteArray body;           // what the transfer writes into the local file
    int32_t bytesPerSec = 0;   // bytes reported while running: min(body size, rate * whole seconds); 0 = none
    double endAfter = 0;       // seconds after readFile when the transfer ends; < 0: only closeUrl ends it
    bool fails = false;        // the transfer ends with a failed read: error flag set, file cut to the bytes so far
    int closeBusy = 0;         // closeUrl answers -1 this many times before it closes
    double openAfter = 0;      // seconds the opening (startOpenUrl) takes before it signals; a stop may come meanwhile
    QByteArray validator;      // the answer's validator ("" none)
    bool resumes = false;      // the answer continues the resume asked for (206): the file keeps the
                               // bytes asked for and the body (the rest) is appended; else it is emptied
    int64_t sparseTo = -1;     // >= 0: a transfer that ends by itself leaves the file this long, a hole
                               // after the body (nothing written), and counts it in the engine's 32-bit
                               // count, which wraps past 2 GiB as the library's does
};

// One request to resume (setResume) as the run made it.
struct ResumeAsk {
    int64_t offset = 0;
    QByteArray validator;
};

// One call made to the engine.
struct EngineCall {
    QString name;          // "init", "open", "read", "bytes", "close", "error", "end"
    int32_t result = 0;
    QByteArray url;        // open: the URL as passed (8-bit)
    QByteArray localPath;  // open: the local path as passed (8-bit)
    double atSeconds = 0;  // the steady clock's reading in seconds
};

class ScriptedEngine : public Engine {
public:
    // Attempts taken in order, one per openUrl.
    std::deque<EngineAttempt> attempts;
    // Asked for an attempt when the queue is empty; when unset, such an open fails with code 2.
    std::function<EngineAttempt(const QByteArray &url)> onOpen;
    int32_t initResult = 0;

    std::vector<EngineCall> calls;
    // Every limit set with setMaxBytes, in order (not in `calls`, so traces stay as they were).
    std::vector<int64_t> maxBytes;
    // Every setResume, in order (not in `calls` either).
    std::vector<ResumeAsk> resumeAsks;
    // Every rate cap set with setMaxRate, in order (not in `calls` either), and its answer.
    std::vector<int64_t> maxRates;
    int32_t maxRateResult = 0;

    int32_t init() override;
    int32_t openUrl(const QByteArray &url, const QByteArray &localPath) override;
    // The opening as openUrl (recorded as "open"); its signal comes openAfter seconds later.
    int32_t startOpenUrl(const QByteArray &url, const QByteArray &localPath, int eventFd) override;
    int32_t finishOpenUrl() override;
    int32_t setMaxBytes(int64_t limit) override;
    int32_t setMaxRate(int64_t bytesPerSecond) override;
    int32_t setResume(int64_t offset, const QByteArray &validator) override;
    int64_t resumeOffset() override { return resumedFrom_; }
    QByteArray validator() override { return opened_ ? current_.validator : QByteArray(); }
    int32_t readFile(int eventFd) override;
    int32_t getBytesRead(int32_t *errorFlag) override;
    int32_t closeUrl() override;
    int32_t getLastError() override;
    int32_t end() override;

    // Seconds of clock time until the running opening or transfer ends by itself; a huge value when none will.
    double secondsUntilEnd() const;
    // Ends the running opening or transfer when the clock has reached its end.
    void tick();

    // The calls as "open:0 read:0 bytes* close:-1 close:0 ..." (runs of polls shown once as "bytes*").
    QString trace() const;
    // The URLs opened, in order (decoded).
    QStringList openedUrls() const;
    // Clock seconds of the opens, relative to the first call's time.
    std::vector<double> openTimes() const;

private:
    void record(const QString &name, int32_t result, const QByteArray &url = {}, const QByteArray &path = {});
    int32_t bytesNow() const;
    void finishTransfer(bool failed);
    void endOpening();
    void signal(int fd);

    EngineAttempt current_;
    ResumeAsk pendingResume_;  // taken by the next opening
    int64_t resumedFrom_ = 0;
    QByteArray kept_;          // the bytes the opening kept of the local file
    QString localPath_;
    int eventFd_ = -1;
    bool opened_ = false;
    bool running_ = false;   // readFile succeeded and closeUrl has not yet answered 0
    bool ended_ = false;     // the worker has ended (event written)
    double startSeconds_ = 0;
    int32_t bytesTotal_ = 0;
    int32_t errorFlag_ = 0;
    int32_t lastError_ = 0;
    int closeBusyLeft_ = 0;
    bool opening_ = false;     // startOpenUrl has not yet signalled
    int openEventFd_ = -1;
    double openEndsAt_ = 0;
};

}  // namespace veltoweb::test
