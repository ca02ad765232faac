// The download engine as the session core sees it: the seven calls of
// libveltowebeng.so. The real one binds the library with dlopen at the first
// call; tests script results through their own implementation.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>

namespace veltoweb {

class Engine {
public:
    virtual ~Engine() = default;
    // Opens the Internet session: 0 ok, else failure. Throws VeltoWebError 48 when the library is missing.
    virtual int32_t init() = 0;
    // Opens url and creates localPath (8-bit texts): 0 ok, -1 failed.
    virtual int32_t openUrl(const QByteArray &url, const QByteArray &localPath) = 0;
    // Starts the worker that fills the file and then signals eventFd: 0 ok, -1 failed.
    virtual int32_t readFile(int eventFd) = 0;
    // Bytes received so far; *errorFlag becomes non-zero when the transfer failed.
    virtual int32_t getBytesRead(int32_t *errorFlag) = 0;
    // Stops and closes the transfer: 0 closed, -1 worker still running (call again).
    virtual int32_t closeUrl() = 0;
    // The saved error code of the last failing step.
    virtual int32_t getLastError() = 0;
    // Releases the URL, the session and the worker handle; returns 0.
    virtual int32_t end() = 0;
};

// The engine bound from libveltowebeng.so (beside libveltoweb.so, then the
// standard search path), loaded at the first call.
Engine &currentEngine();
// Replaces the engine (tests). Passing nullptr restores the library engine.
void setEngine(std::unique_ptr<Engine> engine);

}  // namespace veltoweb
