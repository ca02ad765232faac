// The one terminal runner of the prompt windows.
#include "Forms.h"
#include "lists/StatusFile.h"
#include "common/TtyIo.h"
#include "prompts/Prompt.h"

#include <functional>

namespace veltoweb {

namespace {

// Loads the prompt, then asks until a button unloads it (a button that leaves
// the prompt open asks again). End of input takes the give-up button.
// triedFile, when given, names the file the prompt is about below its title,
// as it is at each asking (the configuration dialog may change it).
void RunPromptTty(Prompt &prompt, const std::function<QString()> &triedFile)
{
    prompt.load();
    QStringList captions;
    for (int i = 0; i < prompt.buttonCount(); ++i)
        captions << prompt.buttonCaption(i);
    for (;;) {
        QStringList texts = prompt.ttyTexts();
        if (triedFile)
            texts.insert(texts.isEmpty() ? 0 : 1, QStringLiteral("File cercato: %1").arg(triedFile()));
        const int i = tty::Choose(prompt.caption(), texts, captions, prompt.defaultIndex(), prompt.giveUpIndex());
        if (prompt.press(i))
            return;
    }
}

}  // namespace

Choice ShowPromptTty(const PromptTable &table, Ui &ui, Folders *f, const QString &aggName)
{
    Prompt prompt(table, ui, f, aggName);
    // A terminal shows no configuration dialog beside the prompt: the status
    // file's prompt says which file it could not open.
    std::function<QString()> triedFile;
    if (&table == &StatErrPrompt() && f)
        triedFile = [f] { return StatusFileName(f->statusFilePath); };
    RunPromptTty(prompt, triedFile);
    return prompt.result();
}

}  // namespace veltoweb
