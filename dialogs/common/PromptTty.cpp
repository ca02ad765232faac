/*
 * Runs a prompt on the terminal: loads it, then asks again until a pressed button unloads it.
 */
#include "PromptTty.h"

#include "TtyIo.h"

namespace veltoweb {

void RunPromptTty(Prompt &prompt)
{
    prompt.load();
    QStringList captions;
    for (const PromptButton &b : prompt.buttons())
        captions << b.caption;
    for (;;) {
        const int i = tty::Choose(prompt.caption(), prompt.ttyTexts(), captions,
                                  prompt.defaultIndex(), prompt.giveUpIndex());
        // A ShowOptions button returns false, so the same question is asked again.
        if (prompt.press(i))
            return;
    }
}

}  // namespace veltoweb
