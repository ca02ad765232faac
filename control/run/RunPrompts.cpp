/*
 * Builds the Italian texts of a download run's questions, notice and interruption lines and shows
 * the boxes through Ui's message box. Both questions go through one Yes/No box titled "Stop" with
 * No as default.
 */
#include "run/RunPrompts.h"

#include "text/Formats.h"
#include "Ui.h"

namespace veltoweb {

namespace {

bool askYesNo(Ui &ui, const QString &text)
{
    MessageBoxSpec box;
    box.text = text;
    box.title = QStringLiteral("Stop");
    box.buttons = MsgButtons::YesNo;
    box.icon = MsgIcon::Question;
    box.defaultButton = MsgAnswer::No;
    // Any answer other than Yes counts as No.
    return ui.messageBox(box) == MsgAnswer::Yes;
}

}  // namespace

bool AskRetryDownload(Ui &ui, int32_t errorArg, int32_t errorValue, const QString &fileName,
                      const QString &reason)
{
    // The argument is shown in decimal, the code in hex through Hex8; CR LF separates the three
    // lines.
    return askYesNo(ui, QStringLiteral("Errore ") + QString::number(errorArg) + QStringLiteral(", 0x")
                    + Hex8(errorValue) + QStringLiteral(" durante lo scaricamento del file ") + fileName
                    + QStringLiteral("\r\n") + reason + QStringLiteral("\r\nRitentare ?"));
}

bool AskStopDownload(Ui &ui)
{
    return askYesNo(ui, QStringLiteral("Interruzione dello scaricamento ?"));
}

void ShowDownloadInterrupted(Ui &ui, const QString &reason)
{
    MessageBoxSpec box;
    box.text = QStringLiteral("Scaricamento interrotto !");
    // An empty reason adds no second line.
    if (!reason.isEmpty())
        box.text += QStringLiteral("\r\n") + reason;
    box.title = QStringLiteral("Servizio aggiornamento prodotti Quarna");
    box.buttons = MsgButtons::Ok;
    box.icon = MsgIcon::Information;
    box.defaultButton = MsgAnswer::Ok;
    ui.messageBox(box);
}

QString ErrorInterruptionText(int32_t errorArg, int32_t errorValue)
{
    // Same argument and hex code format as the retry question, so the two texts match.
    return QStringLiteral("INTERRUZIONE:@Scaricamento interrotto a causa di un errore (")
           + QString::number(errorArg) + QStringLiteral(", 0x") + Hex8(errorValue) + QStringLiteral(")@");
}

QString StopInterruptionText()
{
    return QStringLiteral("INTERRUZIONE:@Scaricamento interrotto su richiesta dell'utente@");
}

}  // namespace veltoweb
