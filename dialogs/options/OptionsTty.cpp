// The terminal form of the configuration dialog: both folders asked with the
// current values as defaults, then OK or "Annulla" over the same OptionsModel.
#include "Forms.h"
#include "common/TtyIo.h"
#include "options/OptionsModel.h"

namespace veltoweb {

Choice ShowOptionsTty(Folders &f, Ui &ui)
{
    const QString statusLabel = QStringLiteral("Path name completo del file 'status.inf'");
    const QString downloadLabel = QStringLiteral("Path name di scaricamento");
    OptionsModel model(f, ui);
    // The terminal's counterpart of the selected field after a failed check,
    // and the one line a window cannot show: why it was refused.
    model.onSelectField = [&](FolderField field) {
        tty::Write((field == FolderField::Status ? statusLabel : downloadLabel) + QStringLiteral(": ")
                   + model.text(field) + QStringLiteral("  <--\n"));
        tty::Write(QStringLiteral("Non accettato: %1.\n").arg(model.failReason()));
    };
    model.load();
    for (;;) {
        tty::Write(QStringLiteral("\n== Configurazione ==\n"));
        QString status, download;
        if (!tty::AskText(statusLabel, model.text(FolderField::Status), status)
            || !tty::AskText(downloadLabel, model.text(FolderField::Download), download)) {
            model.cancel();
            return *model.answer();
        }
        model.setText(FolderField::Status, status);
        model.setText(FolderField::Download, download);
        const int choice = tty::Choose(QStringLiteral("Configurazione"),
                                       {statusLabel + QStringLiteral(": ") + status,
                                        downloadLabel + QStringLiteral(": ") + download},
                                       {QStringLiteral("OK"), QStringLiteral("Annulla")}, 0, 1);
        if (choice == 1) {
            model.cancel();
            return *model.answer();
        }
        if (model.ok())
            return *model.answer();
        // A failed check: the folders are asked again, from their normalised texts.
    }
}

}  // namespace veltoweb
