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
#include <ctime>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr size_t kWorkers = 64;
constexpr time_t kIdleSeconds = 5;

// The pace of one throttled answer: when its first byte went and how many followed.
struct Pace {
    std::chrono::steady_clock::time_point start;
    int64_t sent = 0;
};

// An HTTP date (IMF-fixdate), in English whatever the locale.
std::string httpDate(time_t t)
{
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

struct Validators {
    std::string etag;          // strong: changes with the file's inode, size or modification time
    std::string lastModified;
};

Validators validatorsOf(const struct stat &st)
{
    char tag[96];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx.%lx\"", static_cast<unsigned long long>(st.st_ino),
                  static_cast<unsigned long long>(st.st_size), static_cast<unsigned long long>(st.st_mtim.tv_sec),
                  static_cast<long>(st.st_mtim.tv_nsec));
    return {tag, httpDate(st.st_mtim.tv_sec)};
}

// Whether an If-Range value names the file as it is now: its entity tag
// (compared strongly), or its Last-Modified date when the file has not been
// changed within that second or the one after (a date is a strong validator
// only then).
bool ifRangeHolds(const std::string &value, const Validators &v, const struct stat &st)
{
    if (value.rfind("W/", 0) == 0 || value.rfind("\"", 0) == 0)
        return value == v.etag;
    return value == v.lastModified && st.st_mtim.tv_sec + 1 < std::time(nullptr);
}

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
    std::atomic<bool> ended{false};  // the serving loop has returned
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
    // Enough workers that a few idle keep-alive connections never hold up a
    // new one, and an idle connection gives its worker back after a few seconds.
    d->server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // A header block and a small body go out in separate writes: with Nagle's
    // rule the body would wait for the client's delayed acknowledgement (about
    // 40 ms), for every small file of an update.
    d->server.set_tcp_nodelay(true);
    d->server.set_keep_alive_max_count(100000);
    d->server.set_keep_alive_timeout(kIdleSeconds);
    d->server.set_read_timeout(kIdleSeconds);
    d->server.set_post_routing_handler([](const httplib::Request &, httplib::Response &res) {
        res.set_header("Date", httpDate(std::time(nullptr)));
    });
    d->server.Get(R"(/.*)", [this](const httplib::Request &req, httplib::Response &res) {
        const QString file = resolve(d->root, req.path);
        if (file.isEmpty()) {
            res.status = 404;
            res.set_content("Not found\n", "text/plain");
            return;
        }
        auto f = std::make_shared<QFile>(file);
        struct stat st {};
        if (!f->open(QIODevice::ReadOnly) || ::fstat(f->handle(), &st) != 0) {
            res.status = 403;
            res.set_content("Forbidden\n", "text/plain");
            return;
        }
        const Validators v = validatorsOf(st);
        res.set_header("ETag", v.etag);
        res.set_header("Last-Modified", v.lastModified);
        res.set_header("Accept-Ranges", "bytes");
        // A range is answered only for the copy its If-Range names; any other
        // copy is sent whole. The request is the server's own object for this
        // exchange, so dropping its ranges here is what makes the answer a 200.
        if (!req.ranges.empty() && req.has_header("If-Range") && !ifRangeHolds(req.get_header_value("If-Range"), v, st))
            const_cast<httplib::Request &>(req).ranges.clear();
        const auto size = static_cast<size_t>(st.st_size);
        const int64_t rate = d->rate;
        auto pace = std::make_shared<Pace>();
        res.set_content_provider(size, "application/octet-stream",
            [f, rate, pace](size_t offset, size_t length, httplib::DataSink &sink) {
                size_t chunk = 64 * 1024;
                if (rate > 0)
                    chunk = std::max<size_t>(1, std::min<size_t>(chunk, static_cast<size_t>(rate / 10)));
                chunk = std::min(chunk, length);
                if (rate > 0) {
                    // Keep the pace of the bytes sent so far, wherever the answer starts in the file.
                    if (pace->sent == 0)
                        pace->start = std::chrono::steady_clock::now();
                    std::this_thread::sleep_until(pace->start + std::chrono::microseconds(pace->sent * 1000000 / rate));
                }
                std::vector<char> buf(chunk);
                f->seek(static_cast<qint64>(offset));
                const qint64 n = f->read(buf.data(), static_cast<qint64>(chunk));
                if (n <= 0)
                    return false;
                pace->sent += n;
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
    d->thread = std::thread([this] {
        d->server.listen_after_bind();
        d->ended = true;
    });
    // The library's stop() acts only on a server whose loop has begun: one
    // called before that is lost and the loop never ends. Start returns once
    // the loop runs (or has ended), so a stop right after it always counts.
    while (!d->server.is_running() && !d->ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
