#include "run/RunFigures.h"

#include "Clock.h"
#include "text/Formats.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace veltoweb {

int64_t SteadySeconds()
{
    const auto sinceZero = currentClock().steadyNow().time_since_epoch();
    return std::chrono::floor<std::chrono::seconds>(sinceZero).count();
}

DateTime WallTimeNow()
{
    // The clock gives whole seconds; the small bias keeps a reading such as
    // 12.9999999 (day-count rounding) on the second it stands for.
    return SecondsToDateTime(static_cast<int64_t>(std::floor(currentClock().now() * 86400.0 + 1e-3)));
}

DateTime SecondsToDateTime(int64_t secs)
{
    return static_cast<double>(secs) / 86400.0;
}

int64_t AverageSpeed(int64_t bytes, int64_t secs)
{
    if (secs <= 0)
        return 0;
    return static_cast<int64_t>(RoundHalfEven(static_cast<double>(bytes) / static_cast<double>(secs)));
}

QString SpeedText(int64_t bytesPerSec)
{
    return FormatFixed2(static_cast<double>(bytesPerSec) / 1024.0) + QStringLiteral(" kb/sec");
}

QString RemainingText(int64_t bytesLeft, int64_t bytesPerSec)
{
    if (bytesPerSec <= 0)
        return QString();
    // A copy already longer than listed has nothing left, not a time before now.
    const double secs = RoundHalfEven(static_cast<double>(std::max<int64_t>(bytesLeft, 0)) / static_cast<double>(bytesPerSec));
    return DurationText(SecondsToDateTime(static_cast<int64_t>(secs)));
}

int BarTwips(int64_t done, int64_t total, int frameWidth)
{
    if (total <= 0)
        return 0;
    const int64_t room = std::max(frameWidth - 60, 0);
    return static_cast<int>(done * room / total);
}

}  // namespace veltoweb
