// The engine's one module-level record and the small helpers around it.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace veltowebeng {

constexpr int kTextSize = 256;          // the URL and path copies, zero included
constexpr size_t kBlockSize = 1024;     // the unit in which body bytes are counted and a stop is looked at
// libcurl's receive buffer: the most one read from the connection brings.
constexpr long kReceiveBuffer = 256 * 1024;
// Blocks collect here and reach the file together, once it is full, before the
// worker waits for more data, and when the transfer ends.
constexpr size_t kStageSize = 256 * 1024;
constexpr int kMaxRedirects = 10;
constexpr long kConnectTimeoutSeconds = 60;
// A transfer that receives nothing for this long fails like a receive timeout.
// (A test build shortens it; the library always uses 60 s.)
#ifndef VELTOWEBENG_IDLE_TIMEOUT_MS
#define VELTOWEBENG_IDLE_TIMEOUT_MS 60000
#endif
constexpr std::chrono::milliseconds kIdleTimeout{VELTOWEBENG_IDLE_TIMEOUT_MS};
// The longest a wait for data lasts before the stop request is looked at again.
constexpr int kWaitSliceMs = 100;
constexpr int32_t kTransferBase = 12000;
constexpr int32_t kUrlTooLong = 12005;

// Where the transfer of the open URL stands.
enum class Phase {
    Idle,         // no URL open
    Opening,      // VeltoWebOpenUrl is waiting for the final answer's headers
    Opened,       // headers in; body bytes that came along wait paused inside libcurl
    Transferring  // the worker owns the transfer
};

struct EngineState {
    // Session: one easy handle reused for every URL (its options and the
    // multi handle's connection cache survive from file to file).
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    bool urlOpen = false;         // easy is attached to multi for the current URL
    int fileFd = -1;              // the local file; the worker closes it
    int doneEvent = -1;           // the caller's eventfd

    // The worker thread. It is started by the first VeltoWebReadFile and then
    // kept, idle between transfers, so a transfer costs no thread creation;
    // VeltoWebEnd (or the unloading of the library) ends and joins it.
    // `workerStarted` says whether `worker` exists and must be joined.
    pthread_t worker{};
    bool workerStarted = false;
    uint32_t workerExitCode = 0;
    std::mutex endMutex;          // guards workerRunning, jobPending and workerQuit
    std::condition_variable endCv;    // workerRunning became false
    std::condition_variable startCv;  // jobPending or workerQuit became true
    bool workerRunning = false;   // a transfer is handed to the worker and has not ended
    bool jobPending = false;      // the worker has not yet taken the transfer handed to it
    bool workerQuit = false;      // the worker is to end

    ~EngineState();

    // Words shared with the worker.
    std::atomic<int32_t> stopFlag{0};
    std::atomic<int32_t> bytesTotal{0};
    std::atomic<int32_t> errorFlag{0};
    std::atomic<int32_t> lastErrorCode{0};

    // Transfer progress, touched only by the thread that drives libcurl at the time
    // (the caller inside VeltoWebOpenUrl, then the worker).
    Phase phase = Phase::Idle;
    bool finalHeaders = false;    // the final answer's header block has ended
    bool sawLocation = false;     // the current header block carries a Location
    bool paused = false;          // a body chunk waits inside libcurl
    size_t pausedLen = 0;         // the length of that chunk
    bool finished = false;        // libcurl reported the transfer done
    CURLcode result = CURLE_OK;   // its outcome when finished
    bool stopped = false;         // the worker left on a stop request
    std::chrono::steady_clock::time_point lastData{};

    size_t stageLen = 0;          // bytes in stage not yet written to fileFd
    char stage[kStageSize] = {};  // counted blocks on their way to the file
    char urlText[kTextSize] = {};
    char localPathText[kTextSize] = {};
};

// The one instance, for the whole process.
extern EngineState engineState;
inline EngineState &state()
{
    return engineState;
}

// Records a failure code.
inline void setLastError(int32_t code)
{
    state().lastErrorCode.store(code, std::memory_order_relaxed);
}

// Configures the session's easy handle once: agent, headers, redirects, protocols, timeouts.
CURLcode configureSession(EngineState &s);
// Attaches the easy handle for urlText and clears the per-transfer fields.
CURLcode beginTransfer(EngineState &s);
// Runs libcurl once and collects a finished transfer's outcome into s.finished / s.result.
void driveOnce(EngineState &s);
// Waits up to kWaitSliceMs for network activity (or a wake-up from VeltoWebCloseUrl).
void waitSlice(EngineState &s);
// True when nothing arrived for kIdleTimeout.
bool idleTooLong(const EngineState &s);
// Detaches the easy handle from the multi handle (closing a connection still in use).
void releaseUrl(EngineState &s);
// Writes the staged blocks to the local file (a failed write is not reported:
// the caller finds a short file by its size).
void flushStage(EngineState &s);
// Writes what is staged, then closes the local file when it is open.
void closeFile(EngineState &s);

// The worker thread's body: runs each transfer handed to it, until told to end.
void *workerMain(void *);
// Ends, on the calling thread, a transfer whose whole body came with the
// answer's headers: writes it, closes the file and signals the event. False
// (nothing signalled) when more is to come; the worker then goes on from there.
bool finishInHand(EngineState &s);
// Hands the open transfer to the worker, starting the thread when there is none.
// 0, or the error number of a thread that could not start.
int startTransfer(EngineState &s);
// Stops a transfer still running (stop request, then waits for its end), then
// ends the worker thread and joins it.
void endWorker(EngineState &s);

}  // namespace veltowebeng
