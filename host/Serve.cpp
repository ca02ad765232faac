#include "Serve.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <httplib.h>
#include <sys/socket.h>
#include <thread>

namespace {

// The file under root that a request path names, or "" when it names
// nothing servable (outside the folder, a folder, a hidden trick).
QString resolve(const QString &root, const std::string &requestPath)
{
    const QString rel = QString::fromStdString(requestPath);
    if (rel.contains(QLatin1Char('\\')) || rel.contains(QChar(0)))
        return {};
    for (const QString &seg : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (seg == QLatin1String("..") || seg == QLatin1String("."))
            return {};
    const QFileInfo fi(root + QLatin1Char('/') + rel);
    const QString canonical = fi.canonicalFilePath();
    if (canonical.isEmpty() || !fi.isFile() || !canonical.startsWith(root + QLatin1Char('/')))
        return {};
    return canonical;
}

}  // namespace

struct FolderServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    QString root;
    int64_t rate = 0;
};

FolderServer::FolderServer() : d(std::make_unique<Impl>()) {}

FolderServer::~FolderServer() { stop(); }

int FolderServer::port() const { return d->port; }

bool FolderServer::start(const ServeOptions &opts, QString &error)
{
    const QString root = QFileInfo(opts.dir).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        error = QStringLiteral("'%1' is not a folder").arg(opts.dir);
        return false;
    }
    d->root = root;
    d->rate = opts.rate;
    // The library's default also sets SO_REUSEPORT, which lets a second server
    // share a port already in use; only the quick reuse after a restart is wanted.
    d->server.set_socket_options([](auto sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    d->server.set_keep_alive_max_count(100000);
    d->server.set_keep_alive_timeout(30);
    d->server.Get(R"(/.*)", [this](const httplib::Request &req, httplib::Response &res) {
        const QString file = resolve(d->root, req.path);
        if (file.isEmpty()) {
            res.status = 404;
            res.set_content("Not found\n", "text/plain");
            return;
        }
        auto f = std::make_shared<QFile>(file);
        if (!f->open(QIODevice::ReadOnly)) {
            res.status = 403;
            res.set_content("Forbidden\n", "text/plain");
            return;
        }
        const auto size = static_cast<size_t>(f->size());
        const int64_t rate = d->rate;
        const auto start = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
        res.set_content_provider(size, "application/octet-stream",
            [f, rate, start](size_t offset, size_t length, httplib::DataSink &sink) {
                size_t chunk = 64 * 1024;
                if (rate > 0)
                    chunk = std::max<size_t>(1, std::min<size_t>(chunk, static_cast<size_t>(rate / 10)));
                chunk = std::min(chunk, length);
                if (rate > 0) {
                    // Keep the pace: offset bytes are due no earlier than offset / rate seconds after the start.
                    const auto due = *start + std::chrono::microseconds(static_cast<int64_t>(offset) * 1000000 / rate);
                    std::this_thread::sleep_until(due);
                }
                std::vector<char> buf(chunk);
                f->seek(static_cast<qint64>(offset));
                const qint64 n = f->read(buf.data(), static_cast<qint64>(chunk));
                if (n <= 0)
                    return false;
                return sink.write(buf.data(), static_cast<size_t>(n));
            });
    });
    const std::string host = opts.bind.toStdString();
    errno = 0;
    if (opts.port == 0) {
        d->port = d->server.bind_to_any_port(host);
    } else {
        d->port = d->server.bind_to_port(host, opts.port) ? opts.port : -1;
    }
    if (d->port <= 0) {
        const int err = errno;
        error = QStringLiteral("cannot listen on %1:%2").arg(opts.bind).arg(opts.port);
        if (err == EADDRINUSE)
            error += QStringLiteral(": the port is in use by another program");
        else if (err != 0)
            error += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
        return false;
    }
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    return true;
}

void FolderServer::stop()
{
    if (d->thread.joinable()) {
        d->server.stop();
        d->thread.join();
    }
}

namespace {
std::atomic<bool> interrupted{false};
void onSignal(int) { interrupted = true; }
}  // namespace

int RunServeCommand(const ServeOptions &opts)
{
    FolderServer server;
    QString error;
    if (!server.start(opts, error)) {
        std::fprintf(stderr, "veltoweb: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("http://%s:%d/\n", opts.bind.toLocal8Bit().constData(), server.port());
    std::fflush(stdout);
    std::fprintf(stderr, "veltoweb: serving %s (Ctrl-C stops)\n", opts.dir.toLocal8Bit().constData());
    while (!interrupted)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.stop();
    return 0;
}
