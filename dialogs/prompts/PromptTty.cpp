// The one terminal runner of the prompt windows.
#include "Forms.h"
#include "common/TtyIo.h"
#include "prompts/Prompt.h"

namespace veltoweb {

namespace {

// Loads the prompt, then asks until a button unloads it (a button that leaves
// the prompt open asks again). End of input takes the give-up button.
void RunPromptTty(Prompt &prompt)
{
    prompt.load();
    QStringList captions;
    for (int i = 0; i < prompt.buttonCount(); ++i)
        captions << prompt.buttonCaption(i);
    for (;;) {
        const int i = tty::Choose(prompt.caption(), prompt.ttyTexts(), captions, prompt.defaultIndex(),
                                  prompt.giveUpIndex());
        if (prompt.press(i))
            return;
    }
}

}  // namespace

Choice ShowPromptTty(const PromptTable &table, Ui &ui, SessionState *s, const QString &aggName)
{
    Prompt prompt(table, ui, s, aggName);
    RunPromptTty(prompt);
    return prompt.result();
}

}  // namespace veltoweb
