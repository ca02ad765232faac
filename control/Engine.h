// The download engine as the session core sees it: the calls of
// libveltowebeng.so. The real one binds the library with dlopen at the first
// call; tests script results through their own implementation.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>

namespace veltoweb {

// Where a transfer fetched ahead stands (Engine::aheadStatus).
struct AheadStatus {
    enum Phase { Opening = 0, Receiving = 1, Done = 2, Failed = 3 };
    int32_t phase = Failed;
    int64_t bytes = 0;   // body bytes in its file
    int32_t error = 0;   // the code it failed with
};

class Engine {
public:
    virtual ~Engine() = default;
    // Opens the Internet session: 0 ok, else failure. Throws VeltoWebError 48 when the library is missing.
    virtual int32_t init() = 0;
    // Opens url and creates localPath (8-bit texts), blocking until done: 0 ok, -1 failed.
    virtual int32_t openUrl(const QByteArray &url, const QByteArray &localPath) = 0;
    // Starts the same opening; eventFd is signalled once when it has ended (closeUrl
    // meanwhile stops it): 0 started, -1 failed at once (no signal). This default
    // opens with openUrl and signals at once.
    virtual int32_t startOpenUrl(const QByteArray &url, const QByteArray &localPath, int eventFd);
    // The outcome of the started opening after its signal: 0 open (file created), -1 failed.
    virtual int32_t finishOpenUrl() { return openResult_; }
    // Limits the body of the URLs opened next to maxBytes (-1: no limit); returns 0.
    // This default sets no limit.
    virtual int32_t setMaxBytes(int64_t maxBytes)
    {
        (void)maxBytes;
        return 0;
    }
    // Caps the session's total receive rate at bytesPerSecond (0: none) for the
    // URLs opened from now on: 0 applied, -1 when the engine cannot cap. This
    // default (an engine without the call): -1, the session runs uncapped.
    virtual int32_t setMaxRate(int64_t bytesPerSecond)
    {
        (void)bytesPerSecond;
        return -1;
    }
    // Asks the next opening to continue the local file from byte offset when the
    // server's file still has validator (offset 0: a whole body): 0, or -1 when
    // refused (the opening is then whole). This default (an engine that cannot
    // resume) asks for nothing and answers -1 unless offset is 0.
    virtual int32_t setResume(int64_t offset, const QByteArray &validator)
    {
        (void)validator;
        return offset == 0 ? 0 : -1;
    }
    // The offset the URL opened last resumed from: 0 when its file was emptied. This default: 0.
    virtual int64_t resumeOffset() { return 0; }
    // The validator of the last opened answer ("" none). This default: "".
    virtual QByteArray validator() { return {}; }
    // Starts the worker that fills the file and then signals eventFd: 0 ok, -1 failed.
    virtual int32_t readFile(int eventFd) = 0;
    // Bytes received so far; *errorFlag becomes non-zero when the transfer failed.
    virtual int32_t getBytesRead(int32_t *errorFlag) = 0;
    // Stops the opening or transfer and closes it: 0 closed, -1 worker still running (call again).
    virtual int32_t closeUrl() = 0;
    // The saved error code of the last failing step.
    virtual int32_t getLastError() = 0;
    // What the engine adds to that code (a proxy, a certificate's fault: ErrorDetail
    // of EngineErrors.h), 0 nothing. This default (an engine without it): 0.
    virtual int32_t getLastErrorDetail() { return 0; }
    // Releases the URL, the session and the worker; returns 0.
    virtual int32_t end() = 0;

    // Fetching ahead: whether the engine has the calls below. This default: false.
    virtual bool canFetchAhead() { return false; }
    // Starts fetching url ahead into localPath, which it creates new (a file
    // already there refuses), the body at most maxBytes; eventFd is signalled
    // when it ends by itself. Its id (1 or more), or -1. This default: -1.
    virtual int32_t aheadStart(const QByteArray &url, const QByteArray &localPath, int64_t maxBytes, int eventFd)
    {
        (void)url, (void)localPath, (void)maxBytes, (void)eventFd;
        return -1;
    }
    // Where transfer id stands (Failed for an id not open).
    virtual AheadStatus aheadStatus(int32_t id)
    {
        (void)id;
        return {};
    }
    // The validator of transfer id's answer ("" none or not yet).
    virtual QByteArray aheadValidator(int32_t id)
    {
        (void)id;
        return {};
    }
    // Ends transfer id (stopping it), keeping its file or removing it.
    virtual void aheadEnd(int32_t id, bool keep)
    {
        (void)id, (void)keep;
    }

private:
    int32_t openResult_ = -1;  // the default opening's outcome
};

// The engine bound from libveltowebeng.so (beside libveltoweb.so, then the
// standard search path), loaded at the first call.
Engine &currentEngine();
// Replaces the engine (tests). Passing nullptr restores the library engine.
void setEngine(std::unique_ptr<Engine> engine);

}  // namespace veltoweb
