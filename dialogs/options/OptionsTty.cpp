// The terminal form of the configuration dialog: both folders asked with the
// current values as defaults, then OK or "Annulla" over the same OptionsModel.
#include "Windows.h"
#include "common/TtyIo.h"
#include "options/OptionsModel.h"

namespace veltoweb {

void ShowOptionsTty(SessionState &s, Ui &ui)
{
    const QString statusLabel = QStringLiteral("Path name completo del file 'status.inf'");
    const QString downloadLabel = QStringLiteral("Path name di scaricamento");
    OptionsModel model(s, ui);
    // The terminal's counterpart of the selected field after a failed check.
    model.onSelectField = [&](int field) {
        tty::Write((field == OptionsModel::StatusField ? statusLabel : downloadLabel) + QStringLiteral(": ")
                   + model.text(field) + QStringLiteral("  <--\n"));
    };
    model.load();
    for (;;) {
        tty::Write(QStringLiteral("\n== Configurazione ==\n"));
        QString status, download;
        if (!tty::AskText(statusLabel, model.text(OptionsModel::StatusField), status)
            || !tty::AskText(downloadLabel, model.text(OptionsModel::DownloadField), download)) {
            model.cancel();
            return;
        }
        model.setText(OptionsModel::StatusField, status);
        model.setText(OptionsModel::DownloadField, download);
        const int choice = tty::Choose(QStringLiteral("Configurazione"),
                                       {statusLabel + QStringLiteral(": ") + status,
                                        downloadLabel + QStringLiteral(": ") + download},
                                       {QStringLiteral("OK"), QStringLiteral("Annulla")}, 0, 1);
        if (choice == 1) {
            model.cancel();
            return;
        }
        if (model.ok())
            return;
        // A failed check: the folders are asked again, from their normalised texts.
    }
}

}  // namespace veltoweb
