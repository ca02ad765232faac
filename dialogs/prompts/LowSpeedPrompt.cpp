/*
 * Defines the slow-download prompt: its title and message, and two answer buttons with Si as
 * default and No as the give-up button. The terminal form shows the title and then the message.
 */
#include "LowSpeedPrompt.h"

namespace veltoweb {

const QString LowSpeedPrompt::kTitle = QStringLiteral("Attenzione !");
const QString LowSpeedPrompt::kText1 = QStringLiteral(
    "La velocita' di scaricamento risulta molto bassa:\r\n"
    "procedere ugualmente ?\r\n");

LowSpeedPrompt::LowSpeedPrompt(SessionState &s, Ui &ui) : Prompt(s, ui)
{
    using A = PromptButton::Action;
    setCaption(QStringLiteral("Velocita' di scaricamento !"));
    addButton(QStringLiteral("cmdNo"), QStringLiteral("No"), A::Answer, Choice::GiveUp);
    addButton(QStringLiteral("cmdYes"), QStringLiteral("Si"), A::Answer, Choice::Again);
    setDefault(QStringLiteral("cmdYes"));
    setGiveUp(QStringLiteral("cmdNo"));
}

QStringList LowSpeedPrompt::ttyTexts() const
{
    return {kTitle, PromptText(kText1)};
}

}  // namespace veltoweb
