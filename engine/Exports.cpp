// The seven exported calls.
#include "EngineState.h"
#include "veltowebeng.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

bool isHttpUrl(const char *url)
{
    return ::strncasecmp(url, "http://", 7) == 0 || ::strncasecmp(url, "https://", 8) == 0;
}

// Drives the transfer until the final answer's headers are in, the transfer
// ended, or nothing arrived for the idle timeout.
void awaitHeaders(EngineState &s)
{
    for (;;) {
        driveOnce(s);
        if (s.finalHeaders || s.finished)
            return;
        if (idleTooLong(s)) {
            s.finished = true;
            s.result = CURLE_OPERATION_TIMEDOUT;
            return;
        }
        waitSlice(s);
    }
}

}  // namespace

extern "C" {

int32_t VeltoWebInit(void)
{
    EngineState &s = state();
    if (s.easy)
        return 0;
    static bool globalDone = false;
    if (!globalDone) {
        const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK) {
            setLastError(transferError(rc));
            return -1;
        }
        globalDone = true;
    }
    s.multi = curl_multi_init();
    s.easy = curl_easy_init();
    curl_slist *h = curl_slist_append(nullptr, "Cache-Control: no-cache");
    s.headers = h ? curl_slist_append(h, "Pragma: no-cache") : nullptr;
    if (!s.headers && h)
        curl_slist_free_all(h);
    CURLcode rc = (s.multi && s.easy && s.headers) ? configureSession(s) : CURLE_OUT_OF_MEMORY;
    if (rc != CURLE_OK) {
        VeltoWebEnd();
        setLastError(transferError(rc));
        return -1;
    }
    return 0;
}

int32_t VeltoWebOpenUrl(const char *url, const char *localPath)
{
    EngineState &s = state();
    if (!url || !localPath) {
        setLastError(url ? EINVAL : transferError(CURLE_URL_MALFORMAT));
        return -1;
    }
    if (::strnlen(url, kTextSize) >= static_cast<size_t>(kTextSize)) {
        setLastError(kUrlTooLong);
        return -1;
    }
    if (::strnlen(localPath, kTextSize) >= static_cast<size_t>(kTextSize)) {
        setLastError(ENAMETOOLONG);
        return -1;
    }
    if (workerRunning(s)) {
        setLastError(EBUSY);
        return -1;
    }
    if (!s.easy) {
        setLastError(transferError(CURLE_FAILED_INIT));
        return -1;
    }
    // Whatever the previous file left behind is released now.
    releaseUrl(s);
    closeFile(s);

    std::memcpy(s.localPathText, localPath, std::strlen(localPath) + 1);
    std::memcpy(s.urlText, url, std::strlen(url) + 1);
    if (!isHttpUrl(s.urlText)) {
        setLastError(transferError(CURLE_UNSUPPORTED_PROTOCOL));
        return -1;
    }
    CURLcode rc = beginTransfer(s);
    if (rc == CURLE_OK) {
        awaitHeaders(s);
        // A failure after the final headers belongs to the body: the worker reports it.
        if (s.finished && s.result != CURLE_OK && !s.finalHeaders)
            rc = s.result;
    }
    if (rc != CURLE_OK) {
        releaseUrl(s);
        setLastError(transferError(rc));
        return -1;
    }
    long status = 0;
    curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        releaseUrl(s);
        setLastError(static_cast<int32_t>(status));
        return -1;
    }
    s.phase = Phase::Opened;

    const int fd = ::open(s.localPathText, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        releaseUrl(s);
        setLastError(err);
        return -1;
    }
    s.fileFd = fd;
    s.stopFlag.store(0, std::memory_order_relaxed);
    return 0;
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
    s.doneEvent = event;
    s.bytesTotal.store(0, std::memory_order_relaxed);
    s.errorFlag.store(0, std::memory_order_relaxed);
    s.phase = Phase::Transferring;
    if (finishInHand(s))
        return 0;
    const int err = startTransfer(s);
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
        *errorFlagOut = s.errorFlag.load(std::memory_order_relaxed);
    return s.bytesTotal.load(std::memory_order_relaxed);
}

int32_t VeltoWebCloseUrl(void)
{
    EngineState &s = state();
    s.stopFlag.store(1, std::memory_order_relaxed);
    {
        std::unique_lock<std::mutex> lock(s.endMutex);
        if (s.workerRunning) {
            curl_multi_wakeup(s.multi);
            if (!s.endCv.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs),
                                  [&s] { return !s.workerRunning; }))
                return -1;
        }
    }
    releaseUrl(s);
    closeFile(s);  // a file created but never handed to a worker
    return 0;
}

int32_t VeltoWebGetLastError(void)
{
    return state().lastErrorCode.load(std::memory_order_relaxed);
}

int32_t VeltoWebEnd(void)
{
    EngineState &s = state();
    endWorker(s);
    if (s.multi && s.easy)
        releaseUrl(s);
    closeFile(s);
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
    s.phase = Phase::Idle;
    return 0;
}

}  // extern "C"
