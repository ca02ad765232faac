// Terminal form shared by the prompts.
#pragma once

#include "Prompt.h"

namespace veltoweb {

// Loads the prompt, then asks until a button unloads it (a button that leaves
// the prompt open asks again). End of input takes the give-up button.
void RunPromptTty(Prompt &prompt);

}  // namespace veltoweb
