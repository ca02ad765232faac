// The libcurl side of a transfer: session options, the header and body
// callbacks, one step of driving the multi handle, and the writes to the file.
#include "EngineState.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace veltowebeng {

namespace {

bool startsWithNoCase(const char *text, size_t len, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    return len >= n && ::strncasecmp(text, prefix, n) == 0;
}

// Watches the header blocks to learn when the final answer's headers are in.
size_t onHeader(char *text, size_t size, size_t count, void *userdata)
{
    EngineState &s = *static_cast<EngineState *>(userdata);
    const size_t len = size * count;
    s.lastData = std::chrono::steady_clock::now();
    const HeaderLine line = watchHeaderLine(s.easy, text, len, s.finalHeaders, s.sawLocation);
    if (line.failure != 0) {
        fail(s, line.failure);
        return 0;  // refused: the transfer ends
    }
    return len;
}

// Body bytes. While the URL is being opened they wait paused inside libcurl;
// once the worker owns the transfer they are taken in blocks of at most 1024
// bytes, each counted and followed by a look at the stop request and at the
// body limit. On a stop, and once the bytes taken pass the limit, the blocks
// taken reach the file and the rest is refused, which ends the transfer. Blocks
// are staged and written many together: libcurl hands over at most 16 KiB per
// call, and a system call per call would cost more than the copy.
size_t onBody(char *data, size_t size, size_t count, void *userdata)
{
    EngineState &s = *static_cast<EngineState *>(userdata);
    const size_t len = size * count;
    if (s.phase != Phase::Transferring) {
        if (!s.finalHeaders)
            return len;  // the body of a redirect: not ours
        s.paused = true;
        s.pausedLen = len;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (ended(s))
        return 0;  // a transfer already over takes nothing more
    if (!rateAllows(s, len)) {
        s.paused = true;  // the same chunk comes again once the cap allows it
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
            s.received += static_cast<int64_t>(n);
            if (s.limit >= 0 && s.received > s.limit) {
                s.overLimit = true;
                stop = true;
                break;
            }
            if (s.stopFlag.load(std::memory_order_relaxed) != 0) {
                s.stopped = true;
                stop = true;
                break;
            }
        }
        std::memcpy(s.stage + s.stageLen, data + done, batch);
        s.stageLen += batch;
        done += batch;
        if (stop || s.stageLen == kStageSize) {
            if (const int err = flushStage(s)) {
                fail(s, err);
                return 0;
            }
        }
        if (stop)
            return done;
    }
    return len;
}

}  // namespace

int writeAll(int fd, const char *p, size_t len)
{
    while (len > 0) {
        const ssize_t w = ::write(fd, p, len);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += w;
        len -= static_cast<size_t>(w);
    }
    return 0;
}

HeaderLine watchHeaderLine(CURL *easy, const char *text, size_t len, bool &finalHeaders, bool &sawLocation)
{
    HeaderLine line;
    if (finalHeaders)
        return line;  // trailers
    if (startsWithNoCase(text, len, "HTTP/")) {
        sawLocation = false;
    } else if (startsWithNoCase(text, len, "Location:")) {
        sawLocation = true;
    } else if (len <= 2 && (len == 0 || text[0] == '\r' || text[0] == '\n')) {
        long code = 0;
        const CURLcode rc = curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        if (rc != CURLE_OK) {
            line.failure = kTransferBase + static_cast<int32_t>(rc);
            return line;
        }
        const bool informational = code >= 100 && code < 200;
        const bool redirect = code >= 300 && code < 400 && sawLocation;
        sawLocation = false;
        if (!informational && !redirect) {
            finalHeaders = true;
            line.final = true;
            line.finalStatus = code;
        }
    }
    return line;
}

CURLcode setSharedOptions(EngineState &s, CURL *e, char *errorText, long bufferSize)
{
    CURLcode rc = CURLE_OK;
    auto set = [&rc](CURLcode r) {
        if (rc == CURLE_OK)
            rc = r;
    };
    set(curl_easy_setopt(e, CURLOPT_USERAGENT, "VeltoWeb"));
    set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, s.headers));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects)));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
    set(setTrustedAuthorities(e));
#ifdef VELTOWEBENG_TEST_CA_ENV
    // Test builds only: the certificates a test server is signed with.
    if (const char *ca = std::getenv(VELTOWEBENG_TEST_CA_ENV))
        set(curl_easy_setopt(e, CURLOPT_CAINFO, ca));
#endif
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText));
    set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L));
    set(curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    set(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, bufferSize));
    return rc;
}

CURLcode configureSession(EngineState &s, long bufferSize)
{
    s.bufferSize = bufferSize;
    CURL *e = s.easy;
    CURLcode rc = setSharedOptions(s, e, s.errorText, bufferSize);
    auto set = [&rc](CURLcode r) {
        if (rc == CURLE_OK)
            rc = r;
    };
    // The callbacks reach the transfer's state through their userdata.
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, static_cast<void *>(&s)));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, static_cast<void *>(&s)));
    return rc;
}

CURLcode renewHandle(EngineState &s, long bufferSize)
{
    CURL *fresh = curl_easy_init();
    if (!fresh)
        return CURLE_OUT_OF_MEMORY;
    curl_easy_cleanup(s.easy);
    s.easy = fresh;
    return configureSession(s, bufferSize);
}

int32_t beginTransfer(EngineState &s)
{
    s.phase = Phase::Opening;
    s.finalHeaders = false;
    s.sawLocation = false;
    s.paused = false;
    s.pausedLen = 0;
    s.stageLen = 0;
    s.unflushed = 0;
    s.unsynced = 0;
    s.finished = false;
    s.result = CURLE_OK;
    s.stopped = false;
    s.overLimit = false;
    s.failure = 0;
    s.limit = s.maxBytes.load(std::memory_order_relaxed);
    s.received = 0;
    s.errorText[0] = '\0';
    const auto now = std::chrono::steady_clock::now();
    s.lastData = now;
    s.openDeadline = now + kOpenLimit;
    CURLcode rc = CURLE_OK;
    // A redirect never leaves https for plain http.
    const bool secure = ::strncasecmp(s.urlText, "https://", 8) == 0;
    // The one transfer in flight has the session's whole cap (0 lifts it). A
    // read brings at most the cap's second, so a chunk never waits for the
    // cap for more than about a second (far from the idle time-out).
    const int64_t cap = s.maxRate.load(std::memory_order_relaxed);
    s.rateCap = cap;
    s.rateHeld = false;
    // libcurl 7.88 drops the receive buffer of a used handle when this size is
    // set again, and a redirect to another connection then fails with
    // CURLE_BAD_FUNCTION_ARGUMENT: a new size takes a fresh handle (the
    // connections stay in the multi handle's cache).
    const long buffer = cap > 0 ? static_cast<long>(std::min<int64_t>(cap, kReceiveBuffer)) : kReceiveBuffer;
    if (buffer != s.bufferSize)
        rc = renewHandle(s, buffer);
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(s.easy, CURLOPT_URL, s.urlText);
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(s.easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    if (rc != CURLE_OK)
        return kTransferBase + static_cast<int32_t>(rc);
    if (const int32_t code = setRangeRequest(s))
        return code;
    const CURLMcode mc = curl_multi_add_handle(s.multi, s.easy);
    if (mc != CURLM_OK)
        return multiError(mc);
    s.urlOpen = true;
    return 0;
}

void driveOnce(EngineState &s)
{
    int running = 0;
    const CURLMcode mc = curl_multi_perform(s.multi, &running);
    if (mc != CURLM_OK) {
        fail(s, multiError(mc));
        return;
    }
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(s.multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == s.easy) {
            s.finished = true;
            s.result = msg->data.result;
        }
    }
    // The one handle is no longer running, yet no end was reported: nothing
    // more will come, so waiting would only last until a time limit.
    if (running == 0 && !s.finished)
        fail(s, multiError(CURLM_INTERNAL_ERROR));
}

void waitSlice(EngineState &s)
{
    const CURLMcode mc = curl_multi_poll(s.multi, nullptr, 0, waitLimitMs(s), nullptr);
    if (mc != CURLM_OK)
        fail(s, multiError(mc));
}

bool idleTooLong(const EngineState &s)
{
    return std::chrono::steady_clock::now() - s.lastData >= kIdleTimeout;
}

CURLMcode releaseUrl(EngineState &s)
{
    if (s.urlOpen) {
        const CURLMcode mc = curl_multi_remove_handle(s.multi, s.easy);
        if (mc != CURLM_OK)
            return mc;
        s.urlOpen = false;
    }
    s.phase = Phase::Idle;
    return CURLM_OK;
}

void resume(EngineState &s)
{
    if (!s.paused)
        return;
    s.paused = false;
    const CURLcode rc = curl_easy_pause(s.easy, CURLPAUSE_CONT);
    // The body callback refusing the chunk (a stop, the limit, a failed write)
    // is an end the transfer already knows of.
    if (rc != CURLE_OK && !ended(s))
        fail(s, kTransferBase + static_cast<int32_t>(rc));
}

int flushStage(EngineState &s)
{
    int err = 0;
    if (s.stageLen > 0 && s.fileFd >= 0) {
        err = writeAll(s.fileFd, s.stage, s.stageLen);
        s.unflushed += s.stageLen;
        // The caller flushes a verified file to the disk before handing it
        // off; starting the write-back as the bytes come (without waiting for
        // it) leaves that flush only the last few. A failure here is seen there.
        if (s.unflushed >= kWriteBackStep) {
            (void)::sync_file_range(s.fileFd, 0, 0, SYNC_FILE_RANGE_WRITE);
            s.unflushed = 0;
        }
        // A write-back may end in the disk's cache: a flush behind the
        // transfer empties it as the file grows (a failure is seen in closeFile).
        s.unsynced += s.stageLen;
        if (err == 0 && s.unsynced >= kFlushBehindStep) {
            s.writeBehind.request(s.fileFd);
            s.unsynced = 0;
        }
    }
    s.stageLen = 0;
    return err;
}

int closeFile(EngineState &s)
{
    int err = flushStage(s);
    if (const int behind = s.writeBehind.finish(); err == 0)
        err = behind;
    if (s.fileFd >= 0) {
        if (::close(s.fileFd) != 0 && err == 0 && errno != EINTR)
            err = errno;
        s.fileFd = -1;
    }
    return err;
}

}  // namespace veltowebeng
