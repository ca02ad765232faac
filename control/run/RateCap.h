// The session's receive-rate cap (Parametri/MaxRate): one limit for the whole
// session, which the engine applies to all of its transfers together, and what
// the download run's figures and low-speed rule make of it.
#pragma once

#include "Engine.h"
#include "SessionState.h"

#include <cstdint>

namespace veltoweb {

// Reads Parametri/MaxRate into s.maxRate (0, none, when missing or bad; a
// cap below 1024 is 1024, the engine's lowest). Never throws: an unreadable
// setting is none.
void ReadRateCap(SessionState &s);
// Asks the opened engine to cap the session at s.maxRate when it is set; an
// engine that cannot cap leaves the session uncapped and s.maxRate 0, so the
// run judges speeds as without a cap.
void ApplyRateCap(Engine &engine, SessionState &s);

// A measured speed as shown and used for estimates: never above the cap
// (whole-second clock readings make a short average overshoot it); as it is
// with no cap (cap 0).
int64_t CappedSpeed(int64_t bytesPerSec, int64_t cap);
// The speed at or above which the low-speed rule takes a file's transfer as
// good: the update's goodSpeed, or 9/10 of the cap when that is less. A
// capped transfer runs at the cap, a little under it as measured, and must
// not count as slow; one well under the cap is slow for its own reasons.
int64_t GoodSpeedUnderCap(int64_t goodSpeed, int64_t cap);

}  // namespace veltoweb
