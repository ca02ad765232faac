#include "run/RateCap.h"

#include "Log.h"
#include "Settings.h"

#include <algorithm>
#include <new>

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
    } catch (const std::bad_alloc &) {
        s.maxRate = 0;  // a settings file that cannot be read caps nothing
        qCWarning(lcSettings, "MaxRate not read (out of memory): no cap");
    }
}

void ApplyRateCap(Engine &engine, SessionState &s)
{
    if (s.maxRate > 0 && engine.setMaxRate(s.maxRate) != 0) {
        qCWarning(lcRun, "the engine cannot cap the receive rate at %lld bytes/s: no cap",
                  static_cast<long long>(s.maxRate));
        s.maxRate = 0;
    }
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
