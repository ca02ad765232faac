// The arithmetic behind the progress window's figures during a download run:
// whole-second clock readings, average speeds, remaining times and bar widths.
// None of them throws.
#pragma once

#include "Records.h"

#include <QString>
#include <cstdint>

namespace veltoweb {

// The steady clock's reading in whole seconds (fractions dropped): the run's
// durations are differences of these, whatever the wall clock does meanwhile.
int64_t SteadySeconds();
// The wall clock's local date and time to the whole second (a run's start time as the texts show it).
DateTime WallTimeNow();
// A whole number of seconds as a date-time duration.
DateTime SecondsToDateTime(int64_t secs);

// bytes / secs rounded half to even when secs > 0, else 0.
int64_t AverageSpeed(int64_t bytes, int64_t secs);
// "1.50 kb/sec" for 1536 bytes per second (locale separators).
QString SpeedText(int64_t bytesPerSec);
// The duration text of the time left for bytesLeft (none when 0 or less) at
// bytesPerSec; "" when the speed is 0 or less (an unknown estimate shows no time).
QString RemainingText(int64_t bytesLeft, int64_t bytesPerSec);
// Width in twips of a bar that shows done of total in a frame frameWidth wide:
// done * (frameWidth - 60) / total; 0 when total is 0 or less.
int BarTwips(int64_t done, int64_t total, int frameWidth);

}  // namespace veltoweb
