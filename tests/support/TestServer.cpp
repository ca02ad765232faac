// A raw-socket HTTP/1.1 responder: the misbehaving answers (reset, stall,
// wrong Content-Length) need a hold on the socket that a library server does
// not give, so one small responder serves every case alike.
#include "TestServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veltoweb::test {

namespace {

// patternByte depends only on the offset modulo this period, so any range of a generated body can
// be rebuilt and compared byte for byte.
constexpr int64_t kPatternPeriod = 65521;  // prime: a lost or doubled block shows
// This is the largest piece handed to send at once, and also the length of the pattern buffer's
// tail past one period.
constexpr size_t kSendChunk = 256 * 1024;
// A request head still incomplete after 64 KiB ends the connection.
constexpr size_t kMaxHead = 64 * 1024;

// The pattern's period followed by kSendChunk more bytes, so that a chunk
// starting anywhere in the period lies in one piece.
const std::vector<unsigned char> &patternBuffer()
{
    // The buffer is built once, on first use. The constructor calls patternBuffer, so connection
    // threads only ever read it.
    static const std::vector<unsigned char> buf = [] {
        std::vector<unsigned char> b(static_cast<size_t>(kPatternPeriod) + kSendChunk);
        for (size_t i = 0; i < b.size(); ++i) {
            const uint32_t j = static_cast<uint32_t>(i % kPatternPeriod);
            // Each byte depends only on i modulo the period, taken from the high 8 bits of a
            // 32-bit product that wraps.
            b[i] = static_cast<unsigned char>((j * 2654435761u) >> 24);
        }
        return b;
    }();
    return buf;
}

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool sendAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE rather than raise SIGPIPE in
        // the test process.
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Reads one request head (up to the empty line) into head; keeps what follows in rest.
bool readHead(int fd, std::string &pending, std::string &head)
{
    for (;;) {
        // Example: pending "GET / HTTP/1.1\r\nA: b\r\n\r\nX" leaves head as "GET / HTTP/1.1\r\nA:
        // b\r\n", so every header line ends in CRLF for parseHead. pending keeps "X", the start of
        // a pipelined request.
        const size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            head = pending.substr(0, end + 2);
            pending.erase(0, end + 4);
            return true;
        }
        if (pending.size() > kMaxHead)
            return false;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 means the peer closed the connection; with either that or an error, no
        // request is read.
        if (n <= 0)
            return false;
        pending.append(buf, static_cast<size_t>(n));
    }
}

bool parseHead(const std::string &head, SeenRequest &req)
{
    // The request line needs two spaces; the method and target are taken from it, and the version
    // is ignored.
    size_t pos = head.find("\r\n");
    const std::string line = head.substr(0, pos);
    const size_t sp1 = line.find(' ');
    const size_t sp2 = line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos)
        return false;
    req.method = line.substr(0, sp1);
    req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    pos += 2;
    // Lines without a colon are skipped. Leading spaces and tabs are trimmed from values, and
    // repeated names are all kept in order, so header() returns the first.
    while (pos < head.size()) {
        const size_t eol = head.find("\r\n", pos);
        const std::string h = head.substr(pos, eol - pos);
        pos = eol + 2;
        const size_t colon = h.find(':');
        if (colon == std::string::npos)
            continue;
        size_t v = colon + 1;
        while (v < h.size() && (h[v] == ' ' || h[v] == '\t'))
            ++v;
        req.headers.emplace_back(h.substr(0, colon), h.substr(v));
    }
    return true;
}

// "bytes=N-" or "bytes=N-M": first and last (-1 when open); false for anything else.
bool parseRange(const std::string &value, int64_t &first, int64_t &last)
{
    // Examples: "bytes=100-" gives 100 and -1, and "bytes=100-199" gives 100 and 199. A suffix
    // range "bytes=-500" fails because the dash sits at 6, a list with a comma fails, and
    // "bytes=5-2" fails the final check.
    if (value.compare(0, 6, "bytes=") != 0)
        return false;
    const size_t dash = value.find('-', 6);
    if (dash == std::string::npos || dash == 6 || value.find(',') != std::string::npos)
        return false;
    // When stoll cannot read a number it throws, and the catch turns that into a refused range.
    try {
        first = std::stoll(value.substr(6, dash - 6));
        last = dash + 1 < value.size() ? std::stoll(value.substr(dash + 1)) : -1;
    } catch (...) {
        return false;
    }
    return first >= 0 && (last < 0 || last >= first);
}

}  // namespace

Reply Reply::bytes(std::string body)
{
    Reply r;
    r.body = std::move(body);
    return r;
}

Reply Reply::generated(int64_t size)
{
    Reply r;
    r.generatedSize = size;
    return r;
}

Reply Reply::error(int status, std::string body)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

Reply Reply::redirect(std::string location, int status)
{
    Reply r;
    r.status = status;
    r.location = std::move(location);
    r.body = "moved";
    return r;
}

// The match ignores case and returns the first header found. Because a missing header also gives
// "", hasHeader is the way to tell absent from empty.
std::string SeenRequest::header(const std::string &name) const
{
    for (const auto &h : headers)
        if (::strcasecmp(h.first.c_str(), name.c_str()) == 0)
            return h.second;
    return {};
}

bool SeenRequest::hasHeader(const std::string &name) const
{
    for (const auto &h : headers)
        if (::strcasecmp(h.first.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

// The same period applies here: patternByte(65521) equals patternByte(0).
unsigned char TestServer::patternByte(int64_t offset)
{
    return patternBuffer()[static_cast<size_t>(offset % kPatternPeriod)];
}

// Gives the expected bytes of a generated body: pattern(10, 100) is what a reply sends at offsets
// 100 to 109.
std::string TestServer::pattern(int64_t size, int64_t offset)
{
    std::string s(static_cast<size_t>(size), '\0');
    for (int64_t i = 0; i < size; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(patternByte(offset + i));
    return s;
}

TestServer::TestServer()
{
    patternBuffer();
    // The socket is bound to loopback with port 0, so the kernel picks a free port, which
    // getsockname reads back.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error("TestServer: socket failed");
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // On any failure the socket is closed and the constructor throws before a thread starts.
    if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0
        || ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("TestServer: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The order is needed. Shutting down the open connections under the lock makes blocked recv calls
// return. The notify ends stall, trickle and rate waits. Shutting down the listener makes accept4
// fail, so the loop returns. The listener is closed only after the join, so the accept thread
// never uses a closed descriptor.
TestServer::~TestServer()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (int fd : openFds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    wake_.notify_all();
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptThread_.join();
    ::close(listenFd_);
    // No new connection threads start once the accept loop has ended.
    for (std::thread &t : connectionThreads_)
        t.join();
}

std::string TestServer::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// A route is replaced as a whole. Each request copies its reply under the lock, so a change
// affects only later requests.
void TestServer::serve(const std::string &path, Reply reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(reply);
}

// Stalls stay released, and later stalls pass at once, until holdStalls.
void TestServer::releaseStalls()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    wake_.notify_all();
}

void TestServer::holdStalls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = false;
}

int TestServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(requests_.size());
}

std::vector<SeenRequest> TestServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void TestServer::acceptLoop()
{
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;  // shut down
        }
        // Holding the lock while checking stopping_ means either the destructor shuts this fd down
        // or this loop sees stopping_ and closes it.
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        // The index counts connections from 1 in accept order, so tests can tell a reused
        // connection from a new one.
        const int index = ++accepted_;
        openFds_.insert(fd);
        connectionThreads_.emplace_back([this, fd, index] { handle(fd, index); });
    }
}

void TestServer::handle(int fd, int index)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string pending;
    std::string head;
    bool keepAlive = true;
    while (keepAlive && readHead(fd, pending, head)) {
        SeenRequest req;
        if (!parseHead(head, req))
            break;
        req.connection = index;
        Reply reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(req);
            // The query string is dropped for the lookup but kept in the recorded target; an
            // unknown path gets 404 with "not found".
            std::string path = req.target.substr(0, req.target.find('?'));
            const auto it = routes_.find(path);
            reply = it != routes_.end() ? it->second : Reply::error(404, "not found");
        }
        // A client's "Connection: close" ends the loop after this reply, and sendReply may also
        // clear keepAlive.
        keepAlive = ::strcasecmp(req.header("Connection").c_str(), "close") != 0;
        const bool more = sendReply(fd, req, reply, keepAlive);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Other connections may have appended requests in the meantime, so the newest entry
            // with this connection's index is the one to update with its status and bytes sent.
            for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
                if (it->connection == index) {
                    it->status = req.status;
                    it->bodySent = req.bodySent;
                    break;
                }
            }
        }
        if (!more)
            break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the fd still in the set is closed here; the destructor only shuts sockets down.
    if (openFds_.erase(fd))
        ::close(fd);
}

bool TestServer::sendReply(int fd, SeenRequest &req, const Reply &reply, bool &keepAlive)
{
    // Trickling comes before every other kind of answer, and it never finishes.
    if (reply.interimEveryMs > 0 || reply.headerLineEveryMs > 0)
        return trickle(fd, reply);
    // The head has no Content-Length, so the body ends only when the connection closes.
    if (reply.endless) {
        const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        req.status = 200;
        if (sendAll(fd, head.data(), head.size()))
            sendEndless(fd);
        return false;  // the body ends with the connection
    }
    const int64_t whole = reply.generatedSize >= 0 ? reply.generatedSize : static_cast<int64_t>(reply.body.size());
    int status = reply.status;
    int64_t from = 0;
    int64_t size = whole;
    std::string contentRange;
    int64_t first = 0, last = -1;
    const std::string ifRange = req.header("If-Range");
    // The validator holds when If-Range is absent or matches the ETag or Last-Modified exactly;
    // otherwise the Range is ignored and the whole body is sent with 200.
    const bool validatorHolds = ifRange.empty() || (!reply.etag.empty() && ifRange == reply.etag)
                                || (!reply.lastModified.empty() && ifRange == reply.lastModified);
    if (status == 200 && reply.ranges != Reply::Ranges::Ignore && req.hasHeader("Range")
        && parseRange(req.header("Range"), first, last) && validatorHolds) {
        // The answer claims 206 but sends the whole body from 0, whatever offset was asked for.
        if (reply.ranges == Reply::Ranges::WrongStart) {
            status = 206;
            contentRange = "bytes 0-" + std::to_string(whole - 1) + "/" + std::to_string(whole);
        } else if (reply.ranges == Reply::Ranges::Refuse || first >= whole) {
            status = 416;
            size = 0;
            contentRange = "bytes */" + std::to_string(whole);
        } else {
            status = 206;
            from = first;
            // Example: with 1000 bytes, "bytes=200-" and "bytes=200-5000" both send 800 bytes as
            // "bytes 200-999/1000", and "bytes=200-299" sends 100.
            size = (last < 0 || last >= whole ? whole - 1 : last) - first + 1;
            contentRange = "bytes " + std::to_string(first) + "-" + std::to_string(first + size - 1) + "/"
                           + std::to_string(whole);
        }
    }
    req.status = status;
    // A declared length that is wrong, or a reset, leaves the stream unusable for another request,
    // so the connection is not reused.
    const bool hostile = reply.contentLength >= 0 || reply.resetAfter >= 0;
    if (reply.closeAfter || hostile)
        keepAlive = false;
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    // An override changes only the declared length; the body still sends size bytes.
    head += "Content-Length: " + std::to_string(reply.contentLength >= 0 ? reply.contentLength : size) + "\r\n";
    if (!contentRange.empty())
        head += "Content-Range: " + contentRange + "\r\n";
    if (!reply.etag.empty())
        head += "ETag: " + reply.etag + "\r\n";
    if (!reply.lastModified.empty())
        head += "Last-Modified: " + reply.lastModified + "\r\n";
    if (!reply.location.empty())
        head += "Location: " + reply.location + "\r\n";
    for (const auto &h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (!keepAlive)
        head += "Connection: close\r\n";
    head += "\r\n";
    // The head waits here until releaseStalls; while the server is stopping, nothing is sent.
    if (reply.holdHeaders && !waitUntilReleased())
        return false;
    if (!sendAll(fd, head.data(), head.size()))
        return false;
    // A HEAD gets headers only, so bodySent stays 0.
    if (req.method == "HEAD")
        return true;
    return sendBody(fd, reply, from, size, req.bodySent) && keepAlive;
}

bool TestServer::trickle(int fd, const Reply &reply)
{
    const bool lines = reply.headerLineEveryMs > 0;
    const auto period = std::chrono::milliseconds(lines ? reply.headerLineEveryMs : reply.interimEveryMs);
    // 17 is the length of that status line, which opens the head that the header lines then
    // extend.
    if (lines && !sendAll(fd, "HTTP/1.1 200 OK\r\n", 17))
        return false;
    for (int n = 0;; ++n) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The predicate makes wait_for true only when stopping; a timeout sends the next
            // piece.
            if (wake_.wait_for(lock, period, [this] { return stopping_; }))
                return false;
        }
        const std::string piece = lines ? "X-Trickle-" + std::to_string(n) + ": x\r\n"
                                        : std::string("HTTP/1.1 102 Processing\r\n\r\n");
        if (!sendAll(fd, piece.data(), piece.size()))
            return false;  // the client went away
    }
}

void TestServer::sendEndless(int fd)
{
    const char *generated = reinterpret_cast<const char *>(patternBuffer().data());
    // The buffer's extra tail keeps each 256 KiB chunk contiguous from any offset within the
    // period, so the stream is the pattern from offset 0 without end.
    for (int64_t sent = 0;; sent += kSendChunk) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
        }
        if (!sendAll(fd, generated + sent % kPatternPeriod, kSendChunk))
            return;  // the client went away
    }
}

bool TestServer::waitUntilReleased()
{
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || released_; });
    return !stopping_;
}

bool TestServer::sendBody(int fd, const Reply &reply, int64_t from, int64_t size, int64_t &sent)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const unsigned char *generated = patternBuffer().data();
    // sent is the caller's req.bodySent, so a stopped or reset body still records how far it got.
    sent = 0;
    bool stalled = false;
    while (sent < size) {
        // SO_LINGER on with a zero timeout makes the close in handle send a reset rather than an
        // orderly end.
        if (reply.resetAfter >= 0 && sent >= reply.resetAfter) {
            const linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            return false;  // the close that follows sends the reset
        }
        if (reply.stallAfter >= 0 && sent >= reply.stallAfter && !stalled) {
            stalled = true;
            if (!waitUntilReleased())
                return false;
        }
        // Pieces are cut so that the reset and stall points are hit exactly. Example: resetAfter
        // 1000 and stallAfter 300 give a 300-byte piece, the stall, a 700-byte piece, then the
        // reset.
        int64_t n = std::min<int64_t>(size - sent, kSendChunk);
        if (reply.resetAfter >= 0 && sent < reply.resetAfter)
            n = std::min(n, reply.resetAfter - sent);
        if (reply.stallAfter >= 0 && !stalled)
            n = std::min(n, reply.stallAfter - sent);
        if (reply.rate > 0) {
            // Example: a rate of 100000 gives 2000-byte pieces, each sent no earlier than start
            // plus sent/rate seconds, so one every 20 ms.
            n = std::min<int64_t>(n, std::max<int64_t>(1, reply.rate / 50));
            // Sends each piece when the rate allows it.
            const auto due = start + std::chrono::microseconds(sent * 1000000 / reply.rate);
            std::unique_lock<std::mutex> lock(mutex_);
            if (wake_.wait_until(lock, due, [this] { return stopping_; }))
                return false;
        }
        const int64_t at = from + sent;
        // Generated bytes are taken at the absolute offset, so a 206 from offset 200 matches bytes
        // 200 onward of the full reply.
        const char *p = reply.generatedSize >= 0
                            ? reinterpret_cast<const char *>(generated + at % kPatternPeriod)
                            : reply.body.data() + at;
        if (!sendAll(fd, p, static_cast<size_t>(n)))
            return false;
        sent += n;
    }
    // A reset point equal to the body size still resets, after the last byte.
    if (reply.resetAfter >= 0 && sent >= reply.resetAfter) {
        const linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        return false;
    }
    // A stall point equal to the body size holds the connection after the last byte until the
    // stalls are released.
    if (reply.stallAfter >= 0 && !stalled && sent >= reply.stallAfter) {
        if (!waitUntilReleased())
            return false;
    }
    return true;
}

}  // namespace veltoweb::test
