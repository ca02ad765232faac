/*
 * Runs the slow-download prompt on the terminal through RunPromptTty.
 */
#include "LowSpeedPrompt.h"
#include "Windows.h"
#include "common/PromptTty.h"

namespace veltoweb {

void ShowLowSpeedTty(SessionState &s, Ui &ui)
{
    LowSpeedPrompt prompt(s, ui);
    RunPromptTty(prompt);
}

}  // namespace veltoweb
