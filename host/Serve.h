// A read-only HTTP server for a folder (GET and HEAD), optionally throttled,
// so lists can be tried against local files. Nothing outside the folder is served.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

struct ServeOptions {
    QString dir;
    QString bind = QStringLiteral("127.0.0.1");
    int port = 0;             // 0: a free port
    int64_t rate = 0;         // bytes per second per response; 0: unthrottled
};

class FolderServer {
public:
    FolderServer();
    ~FolderServer();
    FolderServer(const FolderServer &) = delete;
    FolderServer &operator=(const FolderServer &) = delete;

    // Binds and starts serving on a background thread; false with a message on failure.
    bool start(const ServeOptions &opts, QString &error);
    // The port bound (valid after start).
    int port() const;
    // Stops serving and joins the thread; safe to call twice.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// `veltoweb serve`: serves until interrupted; returns the exit status.
int RunServeCommand(const ServeOptions &opts);
