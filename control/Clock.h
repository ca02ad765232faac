// The clock as the session core sees it, so tests can script time. Two
// readings: the wall clock for the dates and times the texts show, and a
// steady clock for every duration (speeds, elapsed and remaining times, the
// low-speed rule), which a step of the wall clock (an NTP correction, a
// change of time by hand) does not move.
#pragma once

#include "Records.h"

#include <chrono>
#include <memory>

namespace veltoweb {

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time to the whole second, as a day count.
    virtual DateTime now() = 0;
    // A monotonic reading for durations; only differences between two readings mean anything.
    virtual std::chrono::steady_clock::time_point steadyNow() = 0;
};

// The system clock unless a test replaced it. Never throws.
Clock &currentClock();
// Replaces the clock (tests). Passing nullptr restores the system clock.
void setClock(std::unique_ptr<Clock> clock);

}  // namespace veltoweb
