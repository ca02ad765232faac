// The session's rate cap: body chunks are taken from a bucket that fills at
// the cap's rate; a chunk the bucket cannot pay for waits paused inside
// libcurl, which stops reading the connection meanwhile (the sender is held
// back by TCP). libcurl's own limit (CURLOPT_MAX_RECV_SPEED_LARGE) is checked
// only between its read loops, which on a fast link empty the whole socket
// buffer (megabytes) at once, and then pauses for seconds.
#include "EngineState.h"

#include <algorithm>
#include <cmath>

namespace veltowebeng {

bool payFromBucket(EngineState &s, int64_t cap, size_t len, std::chrono::steady_clock::time_point &due)
{
    const auto now = std::chrono::steady_clock::now();
    const double rate = static_cast<double>(cap);
    // A bucket of one chunk: bursts stay within what one read brings.
    const double room = std::max(static_cast<double>(len), std::min(rate, static_cast<double>(kReceiveBuffer)));
    std::lock_guard<std::mutex> lock(s.rateMutex);
    if (s.rateStamp == std::chrono::steady_clock::time_point{}) {
        s.rateTokens = 0;  // the session's first chunk waits its turn too
    } else {
        const double secs = std::chrono::duration<double>(now - s.rateStamp).count();
        s.rateTokens = std::min(room, s.rateTokens + secs * rate);
    }
    s.rateStamp = now;
    if (s.rateTokens + 0.5 >= static_cast<double>(len)) {
        s.rateTokens = std::max(0.0, s.rateTokens - static_cast<double>(len));
        return true;
    }
    const double wait = (static_cast<double>(len) - s.rateTokens) / rate;
    due = now + std::chrono::microseconds(static_cast<int64_t>(std::ceil(wait * 1e6)));
    return false;
}

void resetBucket(EngineState &s)
{
    std::lock_guard<std::mutex> lock(s.rateMutex);
    s.rateTokens = 0;
    s.rateStamp = {};
}

bool rateAllows(EngineState &s, size_t len)
{
    if (s.rateCap <= 0)
        return true;
    s.rateHeld = !payFromBucket(s, s.rateCap, len, s.rateDue);
    return !s.rateHeld;
}

void resumeWhenDue(EngineState &s)
{
    if (s.rateHeld && std::chrono::steady_clock::now() < s.rateDue)
        return;
    s.rateHeld = false;
    resume(s);
}

int waitLimitMs(const EngineState &s)
{
    if (!s.rateHeld)
        return kWaitSliceMs;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s.rateDue - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count() + 1, 0, kWaitSliceMs));
}

}  // namespace veltowebeng
