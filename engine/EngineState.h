// The engine's one module-level record and the small helpers around it.
#pragma once

#include "WriteBehind.h"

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
// The lowest rate cap, bytes per second: libcurl reads at least 1 KiB at a time.
constexpr int64_t kMinRate = 1024;
// The file's write-back to the disk is started each time this much was written.
constexpr size_t kWriteBackStep = 8 * 1024 * 1024;
constexpr int kMaxRedirects = 10;
constexpr long kConnectTimeoutSeconds = 60;
// A transfer that receives nothing for this long fails like a receive timeout,
// and the opening of a URL (connection and the final answer's headers) ends
// after its total limit whatever the server trickles meanwhile. (A test build
// shortens both; the library always uses 60 s.)
#ifndef VELTOWEBENG_IDLE_TIMEOUT_MS
#define VELTOWEBENG_IDLE_TIMEOUT_MS 60000
#endif
#ifndef VELTOWEBENG_OPEN_LIMIT_MS
#define VELTOWEBENG_OPEN_LIMIT_MS 60000
#endif
constexpr std::chrono::milliseconds kIdleTimeout{VELTOWEBENG_IDLE_TIMEOUT_MS};
constexpr std::chrono::milliseconds kOpenLimit{VELTOWEBENG_OPEN_LIMIT_MS};
// The longest a wait for data lasts before the stop request is looked at again.
constexpr int kWaitSliceMs = 100;
constexpr int32_t kTransferBase = 12000;
constexpr int32_t kMultiBase = 13000;
constexpr int32_t kUrlTooLong = 12005;

// Where the transfer of the open URL stands.
enum class Phase {
    Idle,         // no URL open
    Opening,      // waiting for the final answer's headers
    Opened,       // headers in, file created; body bytes that came along wait paused inside libcurl
    Transferring  // the worker owns the transfer
};

// What the worker is asked to do.
enum class Job { Open, Transfer };

struct EngineState {
    // Session: one easy handle reused for every URL (its options and the
    // multi handle's connection cache survive from file to file).
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    bool globalInit = false;      // curl_global_init done for this session
    bool urlOpen = false;         // easy is attached to multi for the current URL
    int fileFd = -1;              // the local file; the worker closes it
    int doneEvent = -1;           // the caller's eventfd

    // The worker thread. It is started by the first job and then kept, idle
    // between jobs, so a file costs no thread creation; VeltoWebEnd (or the
    // unloading of the library) ends and joins it. `workerStarted` says whether
    // `worker` exists and must be joined.
    pthread_t worker{};
    bool workerStarted = false;
    uint32_t workerExitCode = 0;
    std::mutex endMutex;          // guards workerRunning, jobPending, job and workerQuit
    std::condition_variable endCv;    // workerRunning became false
    std::condition_variable startCv;  // jobPending or workerQuit became true
    bool workerRunning = false;   // a job is handed to the worker and has not ended
    bool jobPending = false;      // the worker has not yet taken the job handed to it
    Job job = Job::Transfer;      // the job handed over last
    bool workerQuit = false;      // the worker is to end

    ~EngineState();

    // Words shared with the worker.
    std::atomic<int32_t> stopFlag{0};
    std::atomic<int32_t> bytesTotal{0};
    std::atomic<int32_t> errorFlag{0};
    std::atomic<int32_t> lastErrorCode{0};
    std::atomic<int32_t> lastErrorDetail{0};  // VELTOWEB_DETAIL_*, stored with the code
    std::atomic<int64_t> maxBytes{-1};    // body limit for the URLs opened next; -1 none
    // The session's receive-rate cap in bytes per second, 0 none: one limit for
    // the whole session, which each transfer takes when its URL is opened.
    std::atomic<int64_t> maxRate{0};
    // The pacing of the cap (RateLimit.cpp): one bucket for the session,
    // filled at the cap's rate up to a chunk's worth, from which the current
    // URL and the transfers fetched ahead all pay (under rateMutex).
    int64_t rateCap = 0;          // the cap of the current URL; 0 none
    std::mutex rateMutex;         // guards rateTokens and rateStamp
    double rateTokens = 0;        // bytes that may be taken now
    std::chrono::steady_clock::time_point rateStamp{};   // when rateTokens was last filled; {} never
    long bufferSize = 0;          // libcurl's receive buffer as last set
    bool rateHeld = false;        // the paused chunk waits for the cap, not for the transfer's start
    std::chrono::steady_clock::time_point rateDue{};     // ... until then

    // The resume asked for by VeltoWebSetResume, taken (and cleared) by the
    // next opening. Touched only by the caller's thread.
    int64_t pendingOffset = 0;
    char pendingValidator[kTextSize] = {};

    // The current URL, touched only by the thread that drives libcurl at the
    // time (the caller inside VeltoWebOpenUrl, else the worker); the hand-over
    // under endMutex orders them.
    Phase phase = Phase::Idle;
    bool openPending = false;     // VeltoWebStartOpenUrl's outcome not yet taken
    int32_t openResult = -1;      // the outcome of the last opening: 0 or -1
    bool finalHeaders = false;    // the final answer's header block has ended
    bool sawLocation = false;     // the current header block carries a Location
    bool paused = false;          // a body chunk waits inside libcurl
    size_t pausedLen = 0;         // the length of that chunk
    bool finished = false;        // libcurl reported the transfer done
    CURLcode result = CURLE_OK;   // its outcome when finished
    bool stopped = false;         // ended on a stop request
    bool overLimit = false;       // the body passed `limit`: the rest is refused
    int32_t failure = 0;          // the engine's own failure code (write errno, timeouts, libcurl calls)
    int64_t limit = -1;           // the body limit of this URL; -1 none
    int64_t received = 0;         // bytes of the local file so far: kept ones and body ones (for the limit)
    int64_t askOffset = 0;        // the request asks for the body from here (Range); 0 a whole body
    char askValidator[kTextSize] = {};  // ... if the file still has this validator (If-Range)
    curl_slist *rangeHeaders = nullptr; // the session's headers plus If-Range, for such a request
    int64_t resumedFrom = 0;      // the local file kept this many bytes and the body continues them
    char validator[kTextSize] = {};     // the final answer's validator; "" none
    std::chrono::steady_clock::time_point lastData{};
    std::chrono::steady_clock::time_point openDeadline{};

    size_t stageLen = 0;          // bytes in stage not yet written to fileFd
    size_t unflushed = 0;         // bytes written to fileFd since its write-back was last started
    size_t unsynced = 0;          // bytes written to fileFd since a flush behind was last asked for
    WriteBehind writeBehind;      // fileFd's flushes behind the writer
    char stage[kStageSize] = {};  // counted blocks on their way to the file
    char errorText[CURL_ERROR_SIZE] = {};  // libcurl's words on the current URL's failure
    char urlText[kTextSize] = {};
    char localPathText[kTextSize] = {};
};

// The one instance, for the whole process.
extern EngineState engineState;
inline EngineState &state()
{
    return engineState;
}

// Records a failure code and what the code alone does not tell (0 nothing).
inline void setLastError(int32_t code, int32_t detail = 0)
{
    state().lastErrorDetail.store(detail, std::memory_order_relaxed);
    state().lastErrorCode.store(code, std::memory_order_relaxed);
}

// The code of a failed libcurl multi call.
inline int32_t multiError(CURLMcode mc)
{
    return kMultiBase + static_cast<int32_t>(mc);
}

// Ends the current URL's transfer with the engine's own failure code (the first one counts).
inline void fail(EngineState &s, int32_t code)
{
    if (s.failure == 0)
        s.failure = code;
}

// True once the transfer has ended for any reason.
inline bool ended(const EngineState &s)
{
    return s.finished || s.stopped || s.overLimit || s.failure != 0;
}

// Configures the session's easy handle once: agent, headers, protocols, timeouts.
CURLcode configureSession(EngineState &s, long bufferSize = kReceiveBuffer);
// The options every easy handle of the session shares (configureSession and
// the transfers fetched ahead): agent, headers, protocols, certificates,
// timeouts, the receive buffer and the error text.
CURLcode setSharedOptions(EngineState &s, CURL *e, char *errorText, long bufferSize);
// Replaces the session's easy handle (none open) by a fresh one with this receive buffer.
CURLcode renewHandle(EngineState &s, long bufferSize);
// Attaches the easy handle for urlText and clears the per-transfer fields.
// 0, or the code of the failed libcurl call.
int32_t beginTransfer(EngineState &s);
// Runs libcurl once and collects a finished transfer's outcome into s.
void driveOnce(EngineState &s);
// Waits up to kWaitSliceMs for network activity (or a wake-up from VeltoWebCloseUrl).
void waitSlice(EngineState &s);
// True when nothing arrived for kIdleTimeout.
bool idleTooLong(const EngineState &s);
// Detaches the easy handle from the multi handle (closing a connection still in
// use). CURLM_OK, or the failed call's code (the handle then counts as attached).
CURLMcode releaseUrl(EngineState &s);
// Hands the chunk paused inside libcurl to the body callback.
void resume(EngineState &s);
// Writes the staged blocks to the local file, starting its write-back and
// asking for a flush behind as it grows: 0, or the errno of a failed write.
int flushStage(EngineState &s);
// Writes what is staged, waits for the flush behind the writer, then closes
// the local file when it is open: 0, or the errno of the failed write, flush
// or close.
int closeFile(EngineState &s);

// The opening of urlText (connection, final headers, status, local file),
// driven on the calling thread: 0, or -1 with the code in lastErrorCode. The
// URL is released again on failure.
int32_t runOpening(EngineState &s);
// Creates localPathText for writing (see VeltoWebOpenUrl): 0, or an errno.
int createLocalFile(EngineState &s);
// What a failed opening's code does not tell (FailureDetail.cpp): the proxy
// or the certificate at fault, as a VELTOWEB_DETAIL_* value; 0 nothing more.
int32_t failureDetail(EngineState &s, int32_t code);
// The certificate authorities the session trusts, from the environment:
// CURL_CA_BUNDLE or else SSL_CERT_FILE (a file), SSL_CERT_DIR (a folder);
// libcurl's system store for what is not named. The option's code on failure.
CURLcode setTrustedAuthorities(CURL *easy);

// Resuming (Resume.cpp).
// Takes (and clears) the resume asked for by VeltoWebSetResume into the
// current URL's askOffset and askValidator; a whole body when none was asked.
void takeResume(EngineState &s);
// Keeps askOffset only when the local file can be continued: a plain file of
// its own with at least that many bytes, which is then held open in fileFd.
// Otherwise the request asks for the whole body.
void prepareResume(EngineState &s);
// Sets the request's Range and If-Range (or none, for a whole body): 0, or the failed option's code.
int32_t setRangeRequest(EngineState &s);
// What a ranged request's final answer allows.
enum class RangeAnswer {
    Continue,  // 206 for exactly the bytes from askOffset on: the file keeps its bytes
    Whole,     // 200: the whole body came instead, the file is emptied
    Again      // 416, another range, anything else: ask again for the whole body
};
RangeAnswer judgeRangeAnswer(EngineState &s, long status);
// Puts the local file in place for the body: the one held open is cut to
// resumedFrom bytes (0: emptied), else it is created as for a whole body. 0, or an errno.
int placeLocalFile(EngineState &s);
// Reads the final answer's validator into s.validator: a strong ETag, else a
// Last-Modified at least 60 s older than the answer's Date, else "".
void readValidator(EngineState &s);
// The same for the final answer on easy, into out (kTextSize bytes).
void readAnswerValidator(CURL *easy, char *out);

// Writes len bytes whole; an interrupted or partial write is continued. 0, or
// the errno of the write that failed.
int writeAll(int fd, const char *p, size_t len);
// Signals a completion event (an eventfd) once.
void signalEvent(int fd);

// What one header line told (watchHeaderLine).
struct HeaderLine {
    int32_t failure = 0;   // the transfer's error code when the status could not be read
    bool final = false;    // this line ended the final answer's header block ...
    long finalStatus = 0;  // ... whose status is this
};
// Follows the header blocks libcurl reports for one transfer (its header
// callback): an informational answer or a redirect that libcurl follows is not
// final. Sets finalHeaders at the blank line ending the final answer's headers
// and then reports its status; lines after it (trailers) tell nothing.
HeaderLine watchHeaderLine(CURL *easy, const char *text, size_t len, bool &finalHeaders, bool &sawLocation);

// The rate cap (RateLimit.cpp).
// Pays len bytes from the session's bucket under cap (bytes per second): true
// when they may be taken now; else false and due says when they may.
bool payFromBucket(EngineState &s, int64_t cap, size_t len, std::chrono::steady_clock::time_point &due);
// Empties the session's bucket (no transfer runs).
void resetBucket(EngineState &s);
// Whether a body chunk of len bytes may be taken now under the current URL's
// cap (always without one); when not, it is to wait until s.rateDue.
bool rateAllows(EngineState &s, size_t len);
// Hands the paused chunk on, unless it waits for the cap and its time has not come.
void resumeWhenDue(EngineState &s);
// The longest wait for the network before the held chunk is due: kWaitSliceMs, or less.
int waitLimitMs(const EngineState &s);

// The worker thread's body: runs each job handed to it (engine: its EngineState), until told to end.
void *workerMain(void *engine);
// Ends, on the calling thread, a transfer whose whole body came with the
// answer's headers: writes it, closes the file and signals the event. False
// (nothing signalled) when more is to come; the worker then goes on from there.
bool finishInHand(EngineState &s);
// Hands a job to the worker, starting the thread when there is none.
// 0, or the error number of a thread that could not start.
int startJob(EngineState &s, Job job);
// Stops a job still running (stop request, then waits for its end), then
// ends the worker thread and joins it.
void endWorker(EngineState &s);
// Releases everything VeltoWebInit took: the worker, the URL, the file, the
// libcurl handles and libcurl's global state.
void releaseSession(EngineState &s);
// Ends the transfers fetched ahead (their files kept), their thread and their
// libcurl handles (FetchAhead.cpp).
void releaseAhead();

}  // namespace veltowebeng
