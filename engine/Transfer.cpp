// The libcurl side of a transfer: session options, the header and body
// callbacks, and one step of driving the multi handle.
#include "EngineState.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace veltowebeng {

namespace {

// Writes len bytes whole; an interrupted or partial write is continued, a
// failed one given up.
void writeAll(int fd, const char *p, size_t len)
{
    while (len > 0) {
        const ssize_t w = ::write(fd, p, len);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += w;
        len -= static_cast<size_t>(w);
    }
}

bool startsWithNoCase(const char *text, size_t len, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    return len >= n && ::strncasecmp(text, prefix, n) == 0;
}

// Watches the header blocks to learn when the final answer's headers are in:
// an informational answer or a redirect that libcurl follows is not final.
size_t onHeader(char *text, size_t size, size_t count, void *)
{
    EngineState &s = state();
    const size_t len = size * count;
    s.lastData = std::chrono::steady_clock::now();
    if (s.finalHeaders)
        return len;  // trailers
    if (startsWithNoCase(text, len, "HTTP/")) {
        s.sawLocation = false;
    } else if (startsWithNoCase(text, len, "Location:")) {
        s.sawLocation = true;
    } else if (len <= 2 && (len == 0 || text[0] == '\r' || text[0] == '\n')) {
        long code = 0;
        curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &code);
        const bool informational = code >= 100 && code < 200;
        const bool redirect = code >= 300 && code < 400 && s.sawLocation;
        if (!informational && !redirect)
            s.finalHeaders = true;
        s.sawLocation = false;
    }
    return len;
}

// Body bytes. While the URL is being opened they wait paused inside libcurl;
// once the worker owns the transfer they are taken in blocks of at most 1024
// bytes, each counted and followed by a look at the stop request. On a stop the
// blocks taken reach the file and the rest of the chunk is refused, which ends
// the transfer. Blocks are staged and written many together: libcurl hands over
// at most 16 KiB per call, and a system call per call would cost more than the copy.
size_t onBody(char *data, size_t size, size_t count, void *)
{
    EngineState &s = state();
    const size_t len = size * count;
    if (s.phase != Phase::Transferring) {
        if (!s.finalHeaders)
            return len;  // the body of a redirect: not ours
        s.paused = true;
        s.pausedLen = len;
        return CURL_WRITEFUNC_PAUSE;
    }
    s.lastData = std::chrono::steady_clock::now();
    size_t done = 0;
    while (done < len) {
        const size_t room = kStageSize - s.stageLen;
        size_t batch = 0;
        bool stop = false;
        while (done + batch < len && batch < room) {
            const size_t n = std::min({kBlockSize, len - done - batch, room - batch});
            batch += n;
            // Only the worker writes bytesTotal: a plain load and store suffice. The
            // count wraps past 2 GiB like the 32-bit word it is.
            const uint32_t total = static_cast<uint32_t>(s.bytesTotal.load(std::memory_order_relaxed));
            s.bytesTotal.store(static_cast<int32_t>(total + static_cast<uint32_t>(n)), std::memory_order_relaxed);
            if (s.stopFlag.load(std::memory_order_relaxed) != 0) {
                stop = true;
                break;
            }
        }
        std::memcpy(s.stage + s.stageLen, data + done, batch);
        s.stageLen += batch;
        done += batch;
        if (stop) {
            flushStage(s);
            s.stopped = true;
            return done;
        }
        if (s.stageLen == kStageSize)
            flushStage(s);
    }
    return len;
}

}  // namespace

CURLcode configureSession(EngineState &s)
{
    CURL *e = s.easy;
    CURLcode rc = CURLE_OK;
    auto set = [&rc](CURLcode r) {
        if (rc == CURLE_OK)
            rc = r;
    };
    set(curl_easy_setopt(e, CURLOPT_USERAGENT, "VeltoWeb"));
    set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, s.headers));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects)));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L));
    set(curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    set(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer));
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody));
    return rc;
}

CURLcode beginTransfer(EngineState &s)
{
    s.phase = Phase::Opening;
    s.finalHeaders = false;
    s.sawLocation = false;
    s.paused = false;
    s.pausedLen = 0;
    s.stageLen = 0;
    s.finished = false;
    s.result = CURLE_OK;
    s.stopped = false;
    s.lastData = std::chrono::steady_clock::now();
    CURLcode rc = curl_easy_setopt(s.easy, CURLOPT_URL, s.urlText);
    if (rc != CURLE_OK)
        return rc;
    if (curl_multi_add_handle(s.multi, s.easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    s.urlOpen = true;
    return CURLE_OK;
}

void driveOnce(EngineState &s)
{
    int running = 0;
    curl_multi_perform(s.multi, &running);
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(s.multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == s.easy) {
            s.finished = true;
            s.result = msg->data.result;
        }
    }
}

void waitSlice(EngineState &s)
{
    curl_multi_poll(s.multi, nullptr, 0, kWaitSliceMs, nullptr);
}

bool idleTooLong(const EngineState &s)
{
    return std::chrono::steady_clock::now() - s.lastData >= kIdleTimeout;
}

void releaseUrl(EngineState &s)
{
    if (s.urlOpen) {
        curl_multi_remove_handle(s.multi, s.easy);
        s.urlOpen = false;
    }
    s.phase = Phase::Idle;
}

void flushStage(EngineState &s)
{
    if (s.stageLen > 0 && s.fileFd >= 0)
        writeAll(s.fileFd, s.stage, s.stageLen);
    s.stageLen = 0;
}

void closeFile(EngineState &s)
{
    flushStage(s);
    if (s.fileFd >= 0) {
        ::close(s.fileFd);
        s.fileFd = -1;
    }
}

}  // namespace veltowebeng
