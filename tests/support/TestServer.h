// A small in-process HTTP/1.1 server for tests, on 127.0.0.1 and an ephemeral
// port. It serves fixed answers by path, keeps connections alive, counts the
// connections it accepted and records every request it saw. Per path it can
// also misbehave: send slowly, stall, reset the connection, announce a wrong
// Content-Length, answer with an error status or a redirect, send a body that
// never ends, or trickle interim answers or header lines for ever.
//
//   TestServer server;
//   server.serve("/upd/a.bin", std::string("some bytes"));
//   server.serve("/big.bin", Reply::generated(5 << 20));      // TestServer::pattern bytes
//   server.serve("/gone", Reply::error(404, "no such file"));
//   download(server.url("/upd/a.bin"));
//
// Paths are matched without the query string; an unknown path answers 404.
// A 200 answer can carry validators (ETag, Last-Modified) and answer a
// Range request (one range, bytes=N- or bytes=N-M, honoured only when an
// If-Range matches the validator exactly) with 206, or misanswer it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace veltoweb::test {

// The answer given at one path.
struct Reply {
    int status = 200;
    std::string body;              // the body, unless generatedSize >= 0
    int64_t generatedSize = -1;    // >= 0: the body is the first generatedSize bytes of TestServer::pattern
    int64_t rate = 0;              // > 0: the body is sent at about this many bytes per second
    int64_t stallAfter = -1;       // >= 0: after this many body bytes nothing more is sent until
                                   //       releaseStalls() or the server stops (connection kept open)
    int64_t resetAfter = -1;       // >= 0: after this many body bytes the connection is reset (TCP RST)
    int64_t contentLength = -1;    // >= 0: announced Content-Length whatever the body's real size;
                                   //       the connection is closed after the body
    std::string location;          // Location header, for a 3xx status
    std::vector<std::pair<std::string, std::string>> headers;  // further headers
    bool closeAfter = false;       // close the connection after this answer
    bool holdHeaders = false;      // send nothing at all until releaseStalls() or the server stops
    bool endless = false;          // no Content-Length: body bytes (the pattern) until the client goes
    int interimEveryMs = 0;        // > 0: no answer, only an interim "102 Processing" every this many ms
    int headerLineEveryMs = 0;     // > 0: the status line, then one header line every this many ms, never the end
    std::string etag;              // sent as ETag when not empty; what If-Range is compared with
    std::string lastModified;      // sent as Last-Modified when not empty; also compared with If-Range
    // How a Range request of a 200 answer is answered.
    enum class Ranges {
        Ignore,      // the whole body, 200 (the default: a server without ranges)
        Honour,      // 206 with the bytes asked for; 416 for a start at or past the end
        Refuse,      // 416 whatever is asked
        WrongStart,  // 206 announcing and sending the whole body (another range than asked)
    } ranges = Ranges::Ignore;

    // 200 with these bytes.
    static Reply bytes(std::string body);
    // 200 with size bytes of TestServer::pattern, generated while sending (any size, no copy).
    static Reply generated(int64_t size);
    // An error status with a short body.
    static Reply error(int status, std::string body);
    // A redirect to location (any scheme).
    static Reply redirect(std::string location, int status = 302);
};

// One request as the server received it.
struct SeenRequest {
    std::string method;
    std::string target;                                        // as sent, query included
    std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
    int connection = 0;                                        // 1 = the first accepted connection
    int status = 0;                                            // the status answered (once answered)
    int64_t bodySent = 0;                                      // body bytes sent in the answer (once it ended)

    // Value of the first header of that name (case-insensitive); "" when absent.
    std::string header(const std::string &name) const;
    bool hasHeader(const std::string &name) const;
};

class TestServer {
public:
    // Starts listening and serving at once.
    TestServer();
    // Stops: ends stalls, closes every connection and joins all threads.
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + path (path starts with "/").
    std::string url(const std::string &path) const;

    // Answers reply at path from now on (replacing an earlier one).
    void serve(const std::string &path, Reply reply);
    // Answers 200 with body at path.
    void serve(const std::string &path, std::string body) { serve(path, Reply::bytes(std::move(body))); }

    // Lets every stalled answer, and those that stall later, send the rest of their body.
    void releaseStalls();
    // Makes answers stall again from now on (after releaseStalls).
    void holdStalls();

    // Connections accepted so far.
    int connectionsAccepted() const { return accepted_.load(); }
    // Requests (header blocks) received so far.
    int requestCount() const;
    // A copy of every request received so far, in arrival order.
    std::vector<SeenRequest> requests() const;

    // Byte `offset` of the endless generated body.
    static unsigned char patternByte(int64_t offset);
    // The generated body's bytes [offset, offset + size).
    static std::string pattern(int64_t size, int64_t offset = 0);

private:
    void acceptLoop();
    void handle(int fd, int index);
    bool sendReply(int fd, SeenRequest &req, const Reply &reply, bool &keepAlive);
    bool sendBody(int fd, const Reply &reply, int64_t from, int64_t size, int64_t &sent);
    void sendEndless(int fd);
    bool trickle(int fd, const Reply &reply);
    bool waitUntilReleased();

    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> accepted_{0};
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool released_ = false;
    std::map<std::string, Reply> routes_;
    std::vector<SeenRequest> requests_;
    std::set<int> openFds_;
    std::vector<std::thread> connectionThreads_;
};

}  // namespace veltoweb::test
