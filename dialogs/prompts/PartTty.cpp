/*
 * Shows the partly downloaded update prompt for aggName in a terminal.
 */
#include "PartPrompt.h"
#include "Windows.h"
#include "common/PromptTty.h"

namespace veltoweb {

void ShowPartTty(SessionState &s, Ui &ui, const QString &aggName)
{
    PartPrompt prompt(s, ui, aggName);
    RunPromptTty(prompt);
}

}  // namespace veltoweb
