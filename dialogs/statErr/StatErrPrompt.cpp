/*
 * Builds the status-file error prompt. It keeps the title, the two texts and the "NB:" note as
 * static strings, then sets a caption and three buttons, with Configurazione as the default and
 * Abbandona as the give-up button. For a terminal it supplies the title, a blank line, the first
 * text, and the note joined to the second text.
 */
#include "StatErrPrompt.h"

namespace veltoweb {

const QString StatErrPrompt::kTitle = QStringLiteral("Non e' possibile aprire il file 'status.inf' !");
const QString StatErrPrompt::kText1 = QStringLiteral(
    "Se e' la prima volta che si utilizza questa procedura\r\n"
    "occorre aggiornare il file 'status.inf'.\r\n"
    "\r\n"
    "Altrimenti verificare che:\r\n"
    "\r\n"
    "   -  il file 'status.inf' esista e sia accessibile\r\n"
    "\r\n"
    "   -  il path name specificato in configurazione sia corretto\r\n"
    "      (premere 'Configurazione')\r\n"
    "\r\n"
    "quindi premere 'Riprova'  (oppure 'Abbandona' per\r\n"
    "rinunciare).\r\n");
const QString StatErrPrompt::kNote = QStringLiteral("NB:");
const QString StatErrPrompt::kText2 = QStringLiteral(
    "se il sistema su cui e' installato il prodotto da aggiornare\r\n"
    "non e' accessibile direttamente da questo computer\r\n"
    "occorre trasferire manualmente il file status.inf.\r\n"
    "(Es.: sistemi  Xenix/Unix).\r\n");

StatErrPrompt::StatErrPrompt(SessionState &s, Ui &ui) : Prompt(s, ui)
{
    using A = PromptButton::Action;
    setCaption(QStringLiteral("Errore in status.inf"));
    // Configurazione is given no Choice, unlike the two buttons that answer.
    addButton(QStringLiteral("cmdOptions"), QStringLiteral("Configurazione"), A::ShowOptions);
    addButton(QStringLiteral("cmdRetry"), QStringLiteral("Riprova"), A::Answer, Choice::Again);
    addButton(QStringLiteral("cmdCancel"), QStringLiteral("Abbandona"), A::Answer, Choice::GiveUp);
    setDefault(QStringLiteral("cmdOptions"));
    setGiveUp(QStringLiteral("cmdCancel"));
}

QStringList StatErrPrompt::ttyTexts() const
{
    // The empty entry separates the title from the first text, and the note and the second text
    // form one entry joined by a space.
    return {kTitle, QString(), PromptText(kText1), kNote + QLatin1Char(' ') + PromptText(kText2)};
}

}  // namespace veltoweb
