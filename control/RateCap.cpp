#include "RateCap.h"

#include "Settings.h"

#include <algorithm>

namespace veltoweb {

namespace {

// The engine's lowest cap: libcurl reads at least 1 KiB at a time.
constexpr int64_t kMinRate = 1024;

}  // namespace

void ReadRateCap(SessionState &s)
{
    s.maxRate = 0;
    try {
        s.maxRate = ReadCountSetting(SettingKey::MaxRate);
        if (s.maxRate > 0)
            s.maxRate = std::max(s.maxRate, kMinRate);
    } catch (...) {
        s.maxRate = 0;  // a settings file that cannot be read caps nothing
    }
}

void ApplyRateCap(Engine &engine, SessionState &s)
{
    if (s.maxRate > 0 && engine.setMaxRate(s.maxRate) != 0)
        s.maxRate = 0;
}

int64_t CappedSpeed(int64_t bytesPerSec, int64_t cap)
{
    return cap > 0 ? std::min(bytesPerSec, cap) : bytesPerSec;
}

int64_t GoodSpeedUnderCap(int64_t goodSpeed, int64_t cap)
{
    return cap > 0 ? std::min(goodSpeed, cap - cap / 10) : goodSpeed;
}

}  // namespace veltoweb
