// Raising the failures that travel to the host (their numbers: FailureNumber of the public header).
#pragma once

#include <veltoweb/VeltoWebCtrl.h>

namespace veltoweb {

// Throws VeltoWebError(number, text).
[[noreturn]] void Fail(int number, const QString &text);
// Throws VeltoWebError(number, text).
[[noreturn]] inline void Fail(FailureNumber number, const QString &text)
{
    Fail(static_cast<int>(number), text);
}

}  // namespace veltoweb
