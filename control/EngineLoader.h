// The library engine: libveltowebeng.so.1 bound with dlopen at its first call,
// its calls known from the interface version the library reports.
#pragma once

#include "Engine.h"

#include <QString>
#include <QStringList>

namespace veltoweb {

// The engine library's name: its SONAME.
inline constexpr char kEngineLibrary[] = "libveltowebeng.so.1";

// The places the engine is looked for, in order: beside the module holding this
// code (libveltoweb.so, or a test program), in ../lib from it (a program in bin/
// of the build tree), then the bare name (the dynamic linker's search path).
QStringList EnginePlaces();

// An engine bound from the first of its places that loads, at its first call.
// Every call throws VeltoWebError 48 when the library cannot be bound: none of
// the places loads (the text names each place tried with its own error; a file
// that is there but does not load ends the search), the library reports an
// interface version below 1, or it lacks a call its version promises.
class LibraryEngine : public Engine {
public:
    explicit LibraryEngine(QStringList places = EnginePlaces()) : places_(std::move(places)) {}

    // The bound library's interface version (1: the seven calls only). Throws as the calls do.
    int32_t interfaceVersion() { return bind().version; }

    int32_t init() override { return bind().init(); }
    int32_t openUrl(const QByteArray &url, const QByteArray &localPath) override;
    int32_t startOpenUrl(const QByteArray &url, const QByteArray &localPath, int eventFd) override;
    int32_t finishOpenUrl() override;
    int32_t setMaxBytes(int64_t maxBytes) override;
    int32_t setMaxRate(int64_t bytesPerSecond) override;
    int32_t setResume(int64_t offset, const QByteArray &validator) override;
    int64_t resumeOffset() override;
    QByteArray validator() override;
    int32_t readFile(int eventFd) override { return bind().readFile(eventFd); }
    int32_t getBytesRead(int32_t *errorFlag) override { return bind().getBytesRead(errorFlag); }
    int32_t closeUrl() override { return bind().closeUrl(); }
    int32_t getLastError() override { return bind().getLastError(); }
    int32_t getLastErrorDetail() override;
    int32_t end() override { return bind().end(); }
    bool canFetchAhead() override { return bind().aheadStart != nullptr; }
    int32_t aheadStart(const QByteArray &url, const QByteArray &localPath, int64_t maxBytes, int eventFd) override;
    AheadStatus aheadStatus(int32_t id) override;
    QByteArray aheadValidator(int32_t id) override;
    void aheadEnd(int32_t id, bool keep) override;

private:
    struct Exports {
        int32_t version = 0;
        // Version 1: the seven calls.
        int32_t (*init)(void) = nullptr;
        int32_t (*openUrl)(const char *, const char *) = nullptr;
        int32_t (*readFile)(int) = nullptr;
        int32_t (*getBytesRead)(int32_t *) = nullptr;
        int32_t (*closeUrl)(void) = nullptr;
        int32_t (*getLastError)(void) = nullptr;
        int32_t (*end)(void) = nullptr;
        // Version 2 adds these; without them the run opens with openUrl, sets
        // no body limit, fetches every file whole and words failures from their codes alone.
        int32_t (*startOpenUrl)(const char *, const char *, int) = nullptr;
        int32_t (*finishOpenUrl)(void) = nullptr;
        int32_t (*setMaxBytes)(int64_t) = nullptr;
        int32_t (*setResume)(int64_t, const char *) = nullptr;
        int64_t (*resumeOffset)(void) = nullptr;
        int32_t (*validator)(char *, int32_t) = nullptr;
        int32_t (*lastErrorDetail)(void) = nullptr;  // reasons then come from the code alone
        // Version 3 adds the rate cap; without it the session runs uncapped.
        int32_t (*setMaxRate)(int64_t) = nullptr;
        // Version 4 adds fetching ahead; without it the run fetches one file at a time.
        int32_t (*aheadStart)(const char *, const char *, int64_t, int) = nullptr;
        int32_t (*aheadStatus)(int32_t, int64_t *, int32_t *, int32_t *) = nullptr;
        int32_t (*aheadValidator)(int32_t, char *, int32_t) = nullptr;
        int32_t (*aheadEnd)(int32_t, int32_t) = nullptr;
    };

    const Exports &bind();

    QStringList places_;
    Exports exports_;
    bool bound_ = false;
};

}  // namespace veltoweb
