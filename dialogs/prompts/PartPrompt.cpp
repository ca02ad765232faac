/*
 * Defines the prompt for a partly downloaded update: its texts and three answer buttons, with
 * Completarlo as default and Non scaricarlo as the give-up button. It beeps when loaded, and its
 * terminal lines include the update's name.
 */
#include "PartPrompt.h"

namespace veltoweb {

const QString PartPrompt::kTitle = QStringLiteral("Attenzione !");
const QString PartPrompt::kLabel2 = QStringLiteral("L'aggiornamento:");
const QString PartPrompt::kText1 = QStringLiteral(
    "risulta gia' parzialmente scaricato.\r\n"
    "\r\n"
    "Come si intende procedere ?\r\n");

PartPrompt::PartPrompt(SessionState &s, Ui &ui, const QString &aggName) : Prompt(s, ui), aggName_(aggName)
{
    using A = PromptButton::Action;
    setCaption(QStringLiteral("Completa aggiornamento"));
    addButton(QStringLiteral("cmdCancel"), QStringLiteral("Non scaricarlo"), A::Answer, Choice::GiveUp);
    addButton(QStringLiteral("cmdAll"), QStringLiteral("Riscaricarlo tutto"), A::Answer, Choice::Again);
    addButton(QStringLiteral("cmdComplete"), QStringLiteral("Completarlo"), A::Answer, Choice::GoAhead);
    setDefault(QStringLiteral("cmdComplete"));
    setGiveUp(QStringLiteral("cmdCancel"));
}

// Beeps on every call; each form shown here calls it once, at the end of construction.
void PartPrompt::load() { ui().beep(); }

// With aggName "upd", the third line reads "[upd]"; the message goes through PromptText like the
// other prompts'.
QStringList PartPrompt::ttyTexts() const
{
    // The bordered name box of the window becomes a bracketed line.
    return {kTitle, kLabel2, QStringLiteral("[%1]").arg(aggName_), PromptText(kText1)};
}

}  // namespace veltoweb
