// The terminal form of the status file viewer: the text on the terminal and,
// when shown modally, a menu with the window's three items.
#include "StatViewer.h"
#include "Forms.h"
#include "text/Text.h"
#include "common/TtyIo.h"

#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>

namespace veltoweb {

namespace {

void PrintOnDefaultPrinter(const StatViewer &viewer)
{
    // Printing needs the fonts of a graphical application; the default printer is used.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        tty::Write(QStringLiteral("Stampa non disponibile da terminale.\n"));
        return;
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        tty::Write(QStringLiteral("Nessuna stampante predefinita.\n"));
        return;
    }
    QPrinter printer(info);
    viewer.print(printer);
}

}  // namespace

void ShowStatFileTty(const QString &fileName, ShowMode mode)
{
    QString lines;
    if (!ReadStatLines(fileName, lines)) {
        // The window shows nothing then; a terminal says why.
        tty::Write(QStringLiteral("Impossibile aprire %1: %2.\n").arg(fileName, tty::WhyUnreadable(fileName)));
        return;
    }
    StatViewer viewer;
    viewer.append(fileName, lines);
    tty::Write(QStringLiteral("\n== Status.inf ==\n") + CrLfToLf(viewer.text()));
    if (mode != ShowMode::Modal)
        return;
    const QStringList items{QStringLiteral("Stampa"), QStringLiteral("Modifica"), QStringLiteral("Chiudi")};
    for (;;) {
        const int choice = tty::Choose(QStringLiteral("Status.inf"), {}, items, 2, 2);
        if (choice == 0) {
            PrintOnDefaultPrinter(viewer);
        } else if (choice == 1) {
            // The editor shares the terminal, so the viewer waits for it.
            if (!viewer.edit(true))
                tty::Write(QStringLiteral("Impossibile avviare l'editor: %1.\n").arg(WhyNoEditor(RunsInTerminal())));
            return;
        } else {
            viewer.close();
            return;
        }
    }
}

}  // namespace veltoweb
