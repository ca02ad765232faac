// The clock as the session core sees it, so tests can script time.
#pragma once

#include "SessionState.h"

#include <memory>

namespace veltoweb {

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time to the whole second, as a day count.
    virtual DateTime now() = 0;
};

// The system clock unless a test replaced it. Never throws.
Clock &currentClock();
// Replaces the clock (tests). Passing nullptr restores the system clock.
void setClock(std::unique_ptr<Clock> clock);

}  // namespace veltoweb
