// Transfers fetched ahead: small files the caller will ask for next, each
// streamed into a local file the engine creates new, on a thread of their own
// with a multi handle of their own (several connections per host, HTTP/2
// streams where a TLS server offers them), beside the one-transfer worker.
// They pay from the session's rate-cap bucket like the current URL.
#include "EngineState.h"
#include "SignalsBlocked.h"
#include "veltowebeng.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltowebeng {

namespace {

// Transfers fetched ahead and not yet ended by the caller (those that arrived
// included: the files after a large one wait for the caller while it fetches
// the large one). One that arrived holds no descriptor, only its slot.
constexpr int kSlots = 64;
// Separate HTTP/1.1 connections per host: one per transfer in flight. How many
// are in flight is the caller's to say (the control's Parametri/Parallel);
// this only bounds a caller that asks for more.
constexpr long kHostConnections = 16;
constexpr long kIdleConnections = 16;  // kept open for the next files
// Small files: a smaller receive buffer than the one-transfer road's, for
// each of the slots' handles keeps its own.
constexpr long kAheadBuffer = 64 * 1024;

// Where a transfer fetched ahead stands (published to the caller).
enum AheadPhase : int32_t {
    kOpening = VELTOWEB_AHEAD_OPENING,
    kReceiving = VELTOWEB_AHEAD_RECEIVING,
    kDone = VELTOWEB_AHEAD_DONE,
    kFailed = VELTOWEB_AHEAD_FAILED,
};

struct Ahead {
    // Owned by the caller's thread, under AheadState::mutex.
    int32_t id = 0;             // 0: the slot is free
    bool startAsked = false;    // handed to the thread, not yet taken
    bool endAsked = false;      // the caller wants it ended
    bool active = false;        // the thread drives it
    int event = -1;
    dev_t dev = 0;
    ino_t ino = 0;

    // The transfer, touched by the thread while active (and by the caller
    // before it is handed over or after it ended).
    CURL *easy = nullptr;
    long bufferSize = 0;
    int fd = -1;
    int64_t limit = -1;
    int64_t received = 0;
    bool finalHeaders = false;
    bool sawLocation = false;
    bool paused = false;
    bool rateHeld = false;
    int32_t failure = 0;
    std::chrono::steady_clock::time_point rateDue{};
    std::chrono::steady_clock::time_point lastData{};
    std::chrono::steady_clock::time_point openDeadline{};
    char url[kTextSize] = {};
    char path[kTextSize] = {};
    char errorText[CURL_ERROR_SIZE] = {};

    // Published: the phase last, with release; the rest is written before it.
    std::atomic<int64_t> bytes{0};
    std::atomic<int32_t> phase{kOpening};
    int32_t error = 0;
    char validator[kTextSize] = {};
};

struct AheadState {
    std::mutex mutex;           // guards the slots' caller fields and the flags below
    std::condition_variable endCv;  // a transfer the caller ended has stopped
    bool threadStarted = false;
    bool quit = false;
    pthread_t thread{};
    CURLM *multi = nullptr;
    int32_t lastId = 0;
    std::array<Ahead, kSlots> slots;
};

AheadState aheadState;

void failAhead(Ahead &a, int32_t code)
{
    if (a.failure == 0)
        a.failure = code;
}

size_t onAheadHeader(char *text, size_t size, size_t count, void *userdata)
{
    Ahead &a = *static_cast<Ahead *>(userdata);
    const size_t len = size * count;
    a.lastData = std::chrono::steady_clock::now();
    const HeaderLine line = watchHeaderLine(a.easy, text, len, a.finalHeaders, a.sawLocation);
    if (line.failure != 0) {
        failAhead(a, line.failure);
        return 0;
    }
    if (!line.final)
        return len;
    if (line.finalStatus >= 400) {
        failAhead(a, static_cast<int32_t>(line.finalStatus));  // a refusal: nothing of it is written
        return 0;
    }
    readAnswerValidator(a.easy, a.validator);
    a.phase.store(kReceiving, std::memory_order_release);
    signalEvent(a.event);  // a caller waiting for the answer goes on at once
    return len;
}

size_t onAheadBody(char *data, size_t size, size_t count, void *userdata)
{
    Ahead &a = *static_cast<Ahead *>(userdata);
    const size_t len = size * count;
    if (!a.finalHeaders)
        return len;  // the body of a redirect: not ours
    if (a.failure != 0)
        return 0;
    // A body longer than the limit is not this engine's to cut here: the
    // caller fetches such a file again as one transfer, which cuts it.
    if (a.limit >= 0 && a.received + static_cast<int64_t>(len) > a.limit) {
        failAhead(a, EFBIG);
        return 0;
    }
    const int64_t cap = state().maxRate.load(std::memory_order_relaxed);
    if (cap > 0 && !payFromBucket(state(), cap, len, a.rateDue)) {
        a.rateHeld = true;
        a.paused = true;
        return CURL_WRITEFUNC_PAUSE;  // the same chunk comes again once resumed
    }
    a.lastData = std::chrono::steady_clock::now();
    if (const int err = writeAll(a.fd, data, len)) {
        failAhead(a, err);
        return 0;
    }
    a.received += static_cast<int64_t>(len);
    a.bytes.store(a.received, std::memory_order_relaxed);
    return len;
}

CURLcode configureAhead(Ahead &a, long bufferSize)
{
    if (a.easy && a.bufferSize != bufferSize) {
        // libcurl 7.88 drops a used handle's buffer when its size is set again.
        curl_easy_cleanup(a.easy);
        a.easy = nullptr;
    }
    if (!a.easy) {
        a.easy = curl_easy_init();
        if (!a.easy)
            return CURLE_OUT_OF_MEMORY;
        a.bufferSize = bufferSize;
        CURLcode rc = setSharedOptions(state(), a.easy, a.errorText, bufferSize);
        auto set = [&rc](CURLcode r) {
            if (rc == CURLE_OK)
                rc = r;
        };
        set(curl_easy_setopt(a.easy, CURLOPT_HEADERFUNCTION, &onAheadHeader));
        set(curl_easy_setopt(a.easy, CURLOPT_HEADERDATA, static_cast<void *>(&a)));
        set(curl_easy_setopt(a.easy, CURLOPT_WRITEFUNCTION, &onAheadBody));
        set(curl_easy_setopt(a.easy, CURLOPT_WRITEDATA, static_cast<void *>(&a)));
        set(curl_easy_setopt(a.easy, CURLOPT_PRIVATE, static_cast<void *>(&a)));
        if (rc != CURLE_OK)
            return rc;
    }
    const bool secure = ::strncasecmp(a.url, "https://", 8) == 0;
    CURLcode rc = curl_easy_setopt(a.easy, CURLOPT_URL, a.url);
    // Over TLS, an HTTP/2 stream on a connection being made rather than another
    // connection; plain http is HTTP/1.1 only, where waiting would queue a
    // transfer behind one that may stall.
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(a.easy, CURLOPT_PIPEWAIT, secure ? 1L : 0L);
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(a.easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    return rc;
}

// Ends a transfer the thread drives: detached, its file closed, its outcome
// published (unless the caller ended it), its event signalled.
void finishAhead(AheadState &st, Ahead &a, bool byCaller)
{
    (void)curl_multi_remove_handle(st.multi, a.easy);
    if (a.fd >= 0) {
        if (::close(a.fd) != 0 && errno != EINTR)
            failAhead(a, errno);
        a.fd = -1;
    }
    if (!byCaller) {
        a.error = a.failure;
        a.phase.store(a.failure != 0 ? kFailed : kDone, std::memory_order_release);
        signalEvent(a.event);
    }
    std::lock_guard<std::mutex> lock(st.mutex);
    a.active = false;
    st.endCv.notify_all();
}

// Takes the transfers handed over and ends those the caller asked to end.
void takeRequests(AheadState &st)
{
    std::lock_guard<std::mutex> lock(st.mutex);
    for (Ahead &a : st.slots) {
        if (a.startAsked) {
            a.startAsked = false;
            a.active = true;
            const CURLMcode mc = curl_multi_add_handle(st.multi, a.easy);
            if (mc != CURLM_OK) {
                a.active = false;
                a.error = multiError(mc);
                ::close(a.fd);
                a.fd = -1;
                a.phase.store(kFailed, std::memory_order_release);
                signalEvent(a.event);
            }
        }
    }
}

void endAsked(AheadState &st)
{
    for (Ahead &a : st.slots) {
        bool end = false;
        {
            std::lock_guard<std::mutex> lock(st.mutex);
            end = a.active && a.endAsked;
        }
        if (end)
            finishAhead(st, a, true);
    }
}

void *aheadMain(void *)
{
    AheadState &st = aheadState;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(st.mutex);
            if (st.quit)
                break;
        }
        takeRequests(st);
        endAsked(st);
        int running = 0;
        const CURLMcode mc = curl_multi_perform(st.multi, &running);
        int left = 0;
        while (CURLMsg *msg = curl_multi_info_read(st.multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            void *p = nullptr;
            (void)curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &p);
            Ahead &a = *static_cast<Ahead *>(p);
            if (msg->data.result != CURLE_OK)
                failAhead(a, kTransferBase + static_cast<int32_t>(msg->data.result));
            finishAhead(st, a, false);
        }
        // Time limits, the cap's held chunks, and a multi handle that failed.
        const auto now = std::chrono::steady_clock::now();
        int waitMs = kWaitSliceMs;
        std::array<bool, kSlots> active{};
        {
            std::lock_guard<std::mutex> lock(st.mutex);
            for (size_t i = 0; i < st.slots.size(); ++i)
                active[i] = st.slots[i].active;
        }
        for (size_t i = 0; i < st.slots.size(); ++i) {
            if (!active[i])
                continue;
            Ahead &a = st.slots[i];
            if (a.rateHeld) {
                if (now >= a.rateDue) {
                    a.rateHeld = false;
                    a.paused = false;
                    (void)curl_easy_pause(a.easy, CURLPAUSE_CONT);
                } else {
                    const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(a.rateDue - now);
                    waitMs = std::min<int>(waitMs, static_cast<int>(until.count()) + 1);
                }
                continue;
            }
            const bool late = now - a.lastData >= kIdleTimeout || (!a.finalHeaders && now >= a.openDeadline);
            if (mc != CURLM_OK || late || a.failure != 0) {
                failAhead(a, mc != CURLM_OK ? multiError(mc) : kTransferBase + CURLE_OPERATION_TIMEDOUT);
                finishAhead(st, a, false);
            }
        }
        (void)curl_multi_poll(st.multi, nullptr, 0, std::max(waitMs, 0), nullptr);
    }
    return nullptr;
}

Ahead *findSlot(AheadState &st, int32_t id)
{
    if (id <= 0)
        return nullptr;
    for (Ahead &a : st.slots) {
        if (a.id == id)
            return &a;
    }
    return nullptr;
}

// A child process does not inherit the thread: it starts its own.
void forgetAheadInChild()
{
    AheadState &st = aheadState;
    new (&st.mutex) std::mutex;
    new (&st.endCv) std::condition_variable;
    st.threadStarted = false;
    st.quit = false;
}

int startThread(AheadState &st)
{
    if (st.threadStarted)
        return 0;
    static const int forkHandler = pthread_atfork(nullptr, nullptr, &forgetAheadInChild);
    (void)forkHandler;
    if (!st.multi) {
        st.multi = curl_multi_init();
        if (!st.multi)
            return ENOMEM;
        (void)curl_multi_setopt(st.multi, CURLMOPT_MAX_HOST_CONNECTIONS, kHostConnections);
        (void)curl_multi_setopt(st.multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
        // Idle connections stay for the next files: libcurl's own cache size
        // follows the handles attached, which between files are few.
        (void)curl_multi_setopt(st.multi, CURLMOPT_MAXCONNECTS, kIdleConnections);
    }
    st.quit = false;
    int err;
    {
        const SignalsBlocked blocked;
        err = pthread_create(&st.thread, nullptr, &aheadMain, nullptr);
    }
    if (err == 0)
        st.threadStarted = true;
    return err;
}

// Ends the transfer in slot a (stopping it first) and frees the slot; the
// local file is removed unless keep, provided the path still names it.
void endSlot(AheadState &st, Ahead &a, bool keep)
{
    {
        std::unique_lock<std::mutex> lock(st.mutex);
        if (a.startAsked) {
            a.startAsked = false;  // never taken: the file is the caller's to close
        } else if (a.active) {
            a.endAsked = true;
            (void)curl_multi_wakeup(st.multi);
            st.endCv.wait(lock, [&a] { return !a.active; });
        }
        a.endAsked = false;
        a.id = 0;
    }
    if (a.fd >= 0) {
        ::close(a.fd);
        a.fd = -1;
    }
    if (!keep) {
        struct stat sb {};
        if (::lstat(a.path, &sb) == 0 && sb.st_dev == a.dev && sb.st_ino == a.ino)
            (void)::unlink(a.path);
    }
}

}  // namespace

void releaseAhead()
{
    AheadState &st = aheadState;
    for (Ahead &a : st.slots) {
        if (a.id != 0)
            endSlot(st, a, true);  // a session ended without the caller's word: copies stay
    }
    if (st.threadStarted) {
        {
            std::lock_guard<std::mutex> lock(st.mutex);
            st.quit = true;
        }
        (void)curl_multi_wakeup(st.multi);
        pthread_join(st.thread, nullptr);
        st.threadStarted = false;
    }
    for (Ahead &a : st.slots) {
        if (a.easy) {
            curl_easy_cleanup(a.easy);
            a.easy = nullptr;
        }
    }
    if (st.multi) {
        curl_multi_cleanup(st.multi);
        st.multi = nullptr;
    }
}

}  // namespace veltowebeng

using namespace veltowebeng;

extern "C" {

int32_t VeltoWebPrefetchStart(const char *url, const char *localPath, int64_t maxBytes, int event)
{
    EngineState &s = state();
    AheadState &st = aheadState;
    int32_t code = 0;
    if (!url)
        code = kTransferBase + CURLE_URL_MALFORMAT;
    else if (!localPath)
        code = EINVAL;
    else if (::strnlen(url, kTextSize) >= static_cast<size_t>(kTextSize))
        code = kUrlTooLong;
    else if (::strnlen(localPath, kTextSize) >= static_cast<size_t>(kTextSize))
        code = ENAMETOOLONG;
    else if (!s.easy)
        code = kTransferBase + CURLE_FAILED_INIT;
    else if (::strncasecmp(url, "http://", 7) != 0 && ::strncasecmp(url, "https://", 8) != 0)
        code = kTransferBase + CURLE_UNSUPPORTED_PROTOCOL;
    else if (event < 0)
        code = EBADF;
    Ahead *slot = nullptr;
    if (code == 0) {
        for (Ahead &a : st.slots) {
            if (a.id == 0) {
                slot = &a;
                break;
            }
        }
        if (!slot)
            code = EAGAIN;
    }
    if (code == 0)
        code = startThread(st);
    if (code != 0) {
        setLastError(code);
        return -1;
    }
    Ahead &a = *slot;
    // Only a file that is not there yet: whatever is there (a partial copy, a
    // link, a FIFO) is the one-transfer road's to judge.
    const int fd = ::open(localPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat sb {};
    if (fd < 0 || ::fstat(fd, &sb) != 0) {
        const int err = errno;
        if (fd >= 0) {
            ::close(fd);
            (void)::unlink(localPath);
        }
        setLastError(err);
        return -1;
    }
    std::memcpy(a.url, url, std::strlen(url) + 1);
    std::memcpy(a.path, localPath, std::strlen(localPath) + 1);
    a.fd = fd;
    a.dev = sb.st_dev;
    a.ino = sb.st_ino;
    a.event = event;
    a.limit = maxBytes < 0 ? -1 : maxBytes;
    a.received = 0;
    a.finalHeaders = false;
    a.sawLocation = false;
    a.paused = false;
    a.rateHeld = false;
    a.failure = 0;
    a.error = 0;
    a.validator[0] = '\0';
    a.bytes.store(0, std::memory_order_relaxed);
    a.phase.store(kOpening, std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now();
    a.lastData = now;
    a.openDeadline = now + kOpenLimit;
    const int64_t cap = s.maxRate.load(std::memory_order_relaxed);
    const long buffer = cap > 0 ? static_cast<long>(std::min<int64_t>(cap, kAheadBuffer)) : kAheadBuffer;
    const CURLcode rc = configureAhead(a, buffer);
    if (rc != CURLE_OK) {
        ::close(a.fd);
        a.fd = -1;
        (void)::unlink(localPath);
        setLastError(kTransferBase + static_cast<int32_t>(rc));
        return -1;
    }
    int32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        st.lastId = st.lastId >= INT32_MAX - 1 ? 1 : st.lastId + 1;
        id = st.lastId;
        a.id = id;
        a.startAsked = true;
    }
    (void)curl_multi_wakeup(st.multi);
    return id;
}

int32_t VeltoWebPrefetchStatus(int32_t id, int64_t *bytes, int32_t *phase, int32_t *error)
{
    Ahead *a = findSlot(aheadState, id);
    if (!a) {
        setLastError(EINVAL);
        return -1;
    }
    const int32_t p = a->phase.load(std::memory_order_acquire);
    if (phase)
        *phase = p;
    if (bytes)
        *bytes = a->bytes.load(std::memory_order_relaxed);
    if (error)
        *error = p == kFailed ? a->error : 0;
    return 0;
}

int32_t VeltoWebPrefetchValidator(int32_t id, char *buffer, int32_t size)
{
    Ahead *a = findSlot(aheadState, id);
    const int32_t p = a ? a->phase.load(std::memory_order_acquire) : kOpening;
    const char *v = p == kOpening ? "" : a->validator;  // written before the phase left kOpening
    const size_t n = std::strlen(v);
    if (!a || !buffer || size < 0 || static_cast<size_t>(size) <= n) {
        setLastError(EINVAL);
        return -1;
    }
    std::memcpy(buffer, v, n + 1);
    return static_cast<int32_t>(n);
}

int32_t VeltoWebPrefetchEnd(int32_t id, int32_t keep)
{
    Ahead *a = findSlot(aheadState, id);
    if (!a) {
        setLastError(EINVAL);
        return -1;
    }
    endSlot(aheadState, *a, keep != 0);
    return 0;
}

}  // extern "C"
