// The exported calls.
#include "EngineState.h"
#include "veltowebeng.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

using namespace veltowebeng;

namespace {

int32_t transferError(CURLcode rc)
{
    return kTransferBase + static_cast<int32_t>(rc);
}

bool workerRunning(EngineState &s)
{
    std::lock_guard<std::mutex> lock(s.endMutex);
    return s.workerRunning;
}

// An opening runs on the worker: the current URL's fields are its own.
bool openingRuns(EngineState &s)
{
    std::lock_guard<std::mutex> lock(s.endMutex);
    return s.workerRunning && s.job == Job::Open;
}

bool isHttpUrl(const char *url)
{
    return ::strncasecmp(url, "http://", 7) == 0 || ::strncasecmp(url, "https://", 8) == 0;
}

// What both openings check first: the texts and the engine's state. Releases
// what the previous URL left behind and takes copies of the texts. 0, or the
// code to fail with.
int32_t prepareOpen(EngineState &s, const char *url, const char *localPath)
{
    takeResume(s);  // asked for this opening only, whatever becomes of it
    if (!url || !localPath)
        return url ? EINVAL : transferError(CURLE_URL_MALFORMAT);
    if (::strnlen(url, kTextSize) >= static_cast<size_t>(kTextSize))
        return kUrlTooLong;
    if (::strnlen(localPath, kTextSize) >= static_cast<size_t>(kTextSize))
        return ENAMETOOLONG;
    if (workerRunning(s))
        return EBUSY;
    if (!s.easy)
        return transferError(CURLE_FAILED_INIT);
    const CURLMcode mc = releaseUrl(s);
    if (mc != CURLM_OK)
        return multiError(mc);
    (void)closeFile(s);  // a file opened but never filled: nothing of it is reported
    s.openPending = false;
    std::memcpy(s.localPathText, localPath, std::strlen(localPath) + 1);
    std::memcpy(s.urlText, url, std::strlen(url) + 1);
    if (!isHttpUrl(s.urlText))
        return transferError(CURLE_UNSUPPORTED_PROTOCOL);
    s.stopFlag.store(0, std::memory_order_relaxed);
    return 0;
}

// A process that ends, or unloads the library, without VeltoWebEnd. It is
// registered after libcurl's global set-up, so it runs before the clean-up of
// the libraries libcurl set up (which register theirs during that set-up).
void releaseAtExit()
{
    releaseSession(state());
}

}  // namespace

namespace veltowebeng {

void releaseSession(EngineState &s)
{
    releaseAhead();  // its handles use the session's headers
    endWorker(s);
    if (s.multi && s.easy)
        (void)releaseUrl(s);  // curl_easy_cleanup detaches a handle still attached
    (void)closeFile(s);
    if (s.easy) {
        curl_easy_cleanup(s.easy);
        s.easy = nullptr;
    }
    if (s.multi) {
        curl_multi_cleanup(s.multi);
        s.multi = nullptr;
    }
    if (s.headers) {
        curl_slist_free_all(s.headers);
        s.headers = nullptr;
    }
    if (s.rangeHeaders) {
        curl_slist_free_all(s.rangeHeaders);
        s.rangeHeaders = nullptr;
    }
    s.pendingOffset = 0;
    s.pendingValidator[0] = '\0';
    s.resumedFrom = 0;
    s.validator[0] = '\0';
    if (s.globalInit) {
        curl_global_cleanup();
        s.globalInit = false;
    }
    s.urlOpen = false;
    s.openPending = false;
    s.phase = Phase::Idle;
    s.maxBytes.store(-1, std::memory_order_relaxed);
    s.maxRate.store(0, std::memory_order_relaxed);
    s.rateCap = 0;
    s.rateHeld = false;
    resetBucket(s);
}

}  // namespace veltowebeng

extern "C" {

int32_t VeltoWebGetVersion(void)
{
    return VELTOWEBENG_INTERFACE_VERSION;
}

int32_t VeltoWebInit(void)
{
    EngineState &s = state();
    if (s.easy)
        return 0;
    const CURLcode grc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (grc != CURLE_OK) {
        setLastError(transferError(grc));
        return -1;
    }
    s.globalInit = true;
    static const bool exitHandler = std::atexit(&releaseAtExit) == 0;
    (void)exitHandler;
    s.multi = curl_multi_init();
    s.easy = curl_easy_init();
    curl_slist *h = curl_slist_append(nullptr, "Cache-Control: no-cache");
    s.headers = h ? curl_slist_append(h, "Pragma: no-cache") : nullptr;
    if (!s.headers && h)
        curl_slist_free_all(h);
    const CURLcode rc = (s.multi && s.easy && s.headers) ? configureSession(s) : CURLE_OUT_OF_MEMORY;
    if (rc != CURLE_OK) {
        releaseSession(s);
        setLastError(transferError(rc));
        return -1;
    }
    return 0;
}

int32_t VeltoWebOpenUrl(const char *url, const char *localPath)
{
    EngineState &s = state();
    if (const int32_t code = prepareOpen(s, url, localPath)) {
        setLastError(code);
        return -1;
    }
    return runOpening(s);
}

int32_t VeltoWebStartOpenUrl(const char *url, const char *localPath, int event)
{
    EngineState &s = state();
    int32_t code = prepareOpen(s, url, localPath);
    if (code == 0 && event < 0)
        code = EBADF;
    if (code == 0) {
        s.doneEvent = event;
        s.openResult = -1;
        s.openPending = true;
        code = startJob(s, Job::Open);
        if (code != 0)
            s.openPending = false;
    }
    if (code != 0) {
        setLastError(code);
        return -1;
    }
    return 0;
}

int32_t VeltoWebFinishOpenUrl(void)
{
    EngineState &s = state();
    {
        std::unique_lock<std::mutex> lock(s.endMutex);
        if (s.workerRunning && s.job != Job::Open) {
            setLastError(EBUSY);
            return -1;
        }
        // After the signal the worker is about to end; earlier, this waits for the opening.
        s.endCv.wait(lock, [&s] { return !s.workerRunning; });
    }
    if (!s.openPending) {
        setLastError(EBADF);
        return -1;
    }
    s.openPending = false;
    return s.openResult;
}

int32_t VeltoWebSetMaxBytes(int64_t maxBytes)
{
    state().maxBytes.store(maxBytes < 0 ? -1 : maxBytes, std::memory_order_relaxed);
    return 0;
}

int32_t VeltoWebSetMaxRate(int64_t bytesPerSecond)
{
    state().maxRate.store(bytesPerSecond > 0 ? std::max(bytesPerSecond, kMinRate) : 0, std::memory_order_relaxed);
    return 0;
}

int32_t VeltoWebSetResume(int64_t offset, const char *validator)
{
    EngineState &s = state();
    s.pendingOffset = 0;
    s.pendingValidator[0] = '\0';
    if (offset == 0)
        return 0;  // nothing to keep: a whole body
    const size_t n = validator ? ::strnlen(validator, kTextSize) : 0;
    bool safe = offset > 0 && n > 0 && n < static_cast<size_t>(kTextSize);
    for (size_t i = 0; safe && i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(validator[i]);
        safe = c >= 0x20 && c != 0x7F;
    }
    if (!safe) {
        setLastError(EINVAL);
        return -1;
    }
    s.pendingOffset = offset;
    std::memcpy(s.pendingValidator, validator, n + 1);
    return 0;
}

int64_t VeltoWebGetResumeOffset(void)
{
    EngineState &s = state();
    if (openingRuns(s)) {
        setLastError(EBUSY);
        return -1;
    }
    return s.resumedFrom;
}

int32_t VeltoWebGetValidator(char *buffer, int32_t size)
{
    EngineState &s = state();
    if (openingRuns(s)) {
        setLastError(EBUSY);
        return -1;
    }
    const size_t n = std::strlen(s.validator);
    if (!buffer || size < 0 || static_cast<size_t>(size) <= n) {
        setLastError(EINVAL);
        return -1;
    }
    std::memcpy(buffer, s.validator, n + 1);
    return static_cast<int32_t>(n);
}

int32_t VeltoWebReadFile(int event)
{
    EngineState &s = state();
    if (workerRunning(s)) {
        setLastError(EBUSY);
        return -1;
    }
    if (s.phase != Phase::Opened || s.fileFd < 0) {
        setLastError(EBADF);
        return -1;
    }
    s.openPending = false;
    s.doneEvent = event;
    s.bytesTotal.store(0, std::memory_order_relaxed);
    s.errorFlag.store(0, std::memory_order_relaxed);
    s.phase = Phase::Transferring;
    if (finishInHand(s))
        return 0;
    const int err = startJob(s, Job::Transfer);
    if (err != 0) {
        s.phase = Phase::Opened;
        setLastError(err);
        return -1;
    }
    return 0;
}

int32_t VeltoWebGetBytesRead(int32_t *errorFlagOut)
{
    EngineState &s = state();
    if (errorFlagOut)
        *errorFlagOut = s.errorFlag.load(std::memory_order_acquire);
    return s.bytesTotal.load(std::memory_order_relaxed);
}

int32_t VeltoWebCloseUrl(void)
{
    EngineState &s = state();
    s.stopFlag.store(1, std::memory_order_relaxed);
    {
        std::unique_lock<std::mutex> lock(s.endMutex);
        if (s.workerRunning) {
            // Should the wake-up fail, the worker sees the stop at the end of its slice.
            (void)curl_multi_wakeup(s.multi);
            if (!s.endCv.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs),
                                  [&s] { return !s.workerRunning; }))
                return -1;
        }
    }
    const CURLMcode mc = releaseUrl(s);
    if (mc != CURLM_OK)
        setLastError(multiError(mc));  // the next opening tries the release again
    (void)closeFile(s);  // a file created but never handed to a worker
    s.openPending = false;
    return 0;
}

int32_t VeltoWebGetLastError(void)
{
    return state().lastErrorCode.load(std::memory_order_relaxed);
}

int32_t VeltoWebGetLastErrorDetail(void)
{
    return state().lastErrorDetail.load(std::memory_order_relaxed);
}

int32_t VeltoWebEnd(void)
{
    releaseSession(state());
    return 0;
}

}  // extern "C"
