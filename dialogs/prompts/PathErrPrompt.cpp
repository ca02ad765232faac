/*
 * Builds the download-folder error prompt from a caption, two buttons, a default button and a
 * give-up button, and supplies the title and text that a terminal shows.
 */
#include "PathErrPrompt.h"

namespace veltoweb {

const QString PathErrPrompt::kTitle = QStringLiteral("Attenzione !");
const QString PathErrPrompt::kText1 = QStringLiteral(
    "Il path name di scaricamento  non e' valido !\r\n"
    "Premere 'Configurazione' per impostarlo correttamente\r\n"
    "oppure 'Abbandona' per rinunciare.\r\n");

PathErrPrompt::PathErrPrompt(SessionState &s, Ui &ui) : Prompt(s, ui)
{
    using A = PromptButton::Action;
    setCaption(QStringLiteral("Errore path name"));
    addButton(QStringLiteral("cmdCancel"), QStringLiteral("Abbandona"), A::Answer, Choice::GiveUp);
    addButton(QStringLiteral("cmdOptions"), QStringLiteral("Configurazione"), A::AnswerThenOptions, Choice::GoAhead);
    // Enter picks Configurazione and Abbandona is the give-up button.
    setDefault(QStringLiteral("cmdOptions"));
    setGiveUp(QStringLiteral("cmdCancel"));
}

QStringList PathErrPrompt::ttyTexts() const
{
    // The text goes through PromptText before a terminal shows it, while the title is shown as it
    // stands.
    return {kTitle, PromptText(kText1)};
}

}  // namespace veltoweb
