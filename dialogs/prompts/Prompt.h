// A prompt while it is shown, free of widgets: the table it was built from,
// what its buttons do and the answer given so far. The Qt form and the
// terminal runner are thin views over it.
#pragma once

#include "ControlState.h"
#include "Ui.h"
#include "prompts/PromptTable.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace veltoweb {

class Prompt {
public:
    // The prompt described by table, for the update aggName (frmPart). The
    // configuration dialog that its "Configurazione" opens, and the beep, go
    // through ui; the dialog works on f, which only a table with such a button needs.
    Prompt(const PromptTable &table, Ui &ui, Folders *f = nullptr, const QString &aggName = QString());

    const PromptTable &table() const { return table_; }
    QString caption() const;
    const QString &aggName() const { return aggName_; }
    // Buttons in their left-to-right order: their number and captions.
    int buttonCount() const { return static_cast<int>(table_.buttons.size()); }
    QString buttonCaption(int i) const;
    // Index of the button with this control name, -1 when there is none.
    int indexOf(const QString &name) const;
    // Index of the default (Enter) button.
    int defaultIndex() const;
    // Index of the button that answers when no answer comes (end of input in a terminal).
    int giveUpIndex() const;

    // What the prompt does when it is loaded, before it is first shown: the
    // beep, when the table asks for it.
    void load();
    // The texts as a terminal shows them, top to bottom.
    QStringList ttyTexts() const;

    // Presses button i (out of range: nothing happens, returns false). hide is
    // called before the configuration dialog by a button that hides the
    // prompt. Returns true when the prompt is to be unloaded. Throws what the
    // configuration dialog throws.
    bool press(int i, const std::function<void()> &hide = {});
    // The answer so far: set by the answering buttons and by the configuration
    // dialog opened from the prompt; none before.
    std::optional<Choice> answer() const { return answer_; }
    // The answer of an unloaded prompt (the give-up button's should none have come).
    Choice result() const;

private:
    const PromptTable &table_;
    Ui &ui_;
    Folders *folders_;
    QString aggName_;
    std::optional<Choice> answer_;
};

}  // namespace veltoweb
