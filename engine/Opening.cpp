// The opening of a URL: the connection and the final answer's headers within
// a total time limit and open to a stop request, then the local file.
#include "EngineState.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltowebeng {

namespace {

// Drives the transfer until the final answer's headers are in, the transfer
// ended, a stop is asked for, nothing arrived for the idle timeout, or the
// opening's total limit has passed (a server that trickles interim answers or
// header lines keeps the idle timer from ever firing).
void awaitHeaders(EngineState &s)
{
    for (;;) {
        driveOnce(s);
        if (s.finalHeaders || ended(s))
            return;
        if (s.stopFlag.load(std::memory_order_relaxed) != 0) {
            s.stopped = true;
            return;
        }
        if (idleTooLong(s) || std::chrono::steady_clock::now() >= s.openDeadline) {
            fail(s, kTransferBase + CURLE_OPERATION_TIMEDOUT);
            return;
        }
        waitSlice(s);
    }
}

// The code an opening failed with, or 0 when the headers are in. A failure
// of libcurl's after the final headers belongs to the body: the worker
// reports it.
int32_t openingFailure(const EngineState &s)
{
    if (s.failure != 0)
        return s.failure;
    if (s.stopped)
        return ECANCELED;
    if (s.finished && s.result != CURLE_OK && !s.finalHeaders)
        return kTransferBase + static_cast<int32_t>(s.result);
    return 0;
}

}  // namespace

int createLocalFile(EngineState &s)
{
    // Never through a link at the last component, never blocking on a FIFO,
    // and not emptied before it is known to be a plain file of its own: a
    // file with a second name elsewhere would be written there too.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::open(s.localPathText, flags, 0666);
    if (fd < 0)
        return errno;
    struct stat st {};
    int err = 0;
    // Each failing call leaves its own errno: the same body, other causes.
    // NOLINTBEGIN(bugprone-branch-clone)
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = ENXIO;
    else if (st.st_nlink > 1)
        err = EMLINK;
    else if (st.st_size != 0 && ::ftruncate(fd, 0) != 0)  // a new file is empty already
        err = errno;
    else if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)  // F_SETFL keeps only the status flags
        err = errno;
    // NOLINTEND(bugprone-branch-clone)
    if (err != 0) {
        ::close(fd);
        return err;
    }
    s.fileFd = fd;
    return 0;
}

int32_t runOpening(EngineState &s)
{
    s.resumedFrom = 0;
    s.validator[0] = '\0';
    prepareResume(s);
    int32_t code = 0;
    // At most two requests: a ranged one whose answer cannot be trusted to
    // continue the file (416, another range) is followed by one for the whole body.
    for (;;) {
        code = beginTransfer(s);
        if (code == 0) {
            awaitHeaders(s);
            code = openingFailure(s);
        }
        long status = 0;
        if (code == 0) {
            const CURLcode rc = curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
            if (rc != CURLE_OK)
                code = kTransferBase + static_cast<int32_t>(rc);
        }
        if (code == 0 && s.askOffset > 0 && (status < 400 || status == 416)) {
            const RangeAnswer answer = judgeRangeAnswer(s, status);
            if (answer == RangeAnswer::Again) {
                // The connection goes with the answer's unread body; the file is emptied below.
                const CURLMcode mc = releaseUrl(s);
                if (mc != CURLM_OK) {
                    code = multiError(mc);
                    break;
                }
                s.askOffset = 0;
                continue;
            }
            if (answer == RangeAnswer::Continue)
                s.resumedFrom = s.askOffset;
        }
        if (code == 0 && status >= 400)
            code = static_cast<int32_t>(status);  // no file is created for a refusal
        break;
    }
    if (code == 0) {
        s.phase = Phase::Opened;
        code = placeLocalFile(s);
        s.received = s.resumedFrom;  // the body limit counts the whole file
    }
    if (code != 0) {
        // A failed release leaves the handle attached; the next opening tries again.
        (void)releaseUrl(s);
        (void)closeFile(s);  // a file held open for resuming, untouched
        s.phase = Phase::Idle;
        s.resumedFrom = 0;
        setLastError(code, failureDetail(s, code));
        s.openResult = -1;
        return -1;
    }
    readValidator(s);
    s.openResult = 0;
    return 0;
}

}  // namespace veltowebeng
