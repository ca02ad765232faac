/*
 * Shows the download-folder error prompt in a terminal until a button ends it.
 */
#include "PathErrPrompt.h"
#include "Windows.h"
#include "common/PromptTty.h"

namespace veltoweb {

void ShowPathErrTty(SessionState &s, Ui &ui)
{
    PathErrPrompt prompt(s, ui);
    RunPromptTty(prompt);
}

}  // namespace veltoweb
