// The questions and notices of a download run and the interruption texts it
// puts in front of resultText. The boxes throw only what ui's message box throws.
#pragma once

#include "Ui.h"

#include <QString>
#include <cstdint>

namespace veltoweb {

// "Errore <arg>, 0x<code> durante lo scaricamento del file <name>" CR LF <reason> CR LF
// "Ritentare ?", title "Stop", Yes/No with No as default. True when the user answered Yes.
bool AskRetryDownload(Ui &ui, int32_t errorArg, int32_t errorValue, const QString &fileName,
                      const QString &reason);
// "Interruzione dello scaricamento ?", title "Stop", Yes/No with No as default. True on Yes.
bool AskStopDownload(Ui &ui);
// The "Scaricamento interrotto !" notice (OK, information icon); a run ended by
// an error gives its reason, shown on a line of its own below.
void ShowDownloadInterrupted(Ui &ui, const QString &reason = QString());
// "INTERRUZIONE:@Scaricamento interrotto a causa di un errore (<arg>, 0x<code>)@".
QString ErrorInterruptionText(int32_t errorArg, int32_t errorValue);
// "INTERRUZIONE:@Scaricamento interrotto su richiesta dell'utente@".
QString StopInterruptionText();

}  // namespace veltoweb
