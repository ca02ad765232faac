/*
 * Shows the status-error prompt on the terminal through RunPromptTty.
 */
#include "StatErrPrompt.h"
#include "Windows.h"
#include "common/PromptTty.h"

namespace veltoweb {

void ShowStatErrTty(SessionState &s, Ui &ui)
{
    StatErrPrompt prompt(s, ui);
    RunPromptTty(prompt);
}

}  // namespace veltoweb
