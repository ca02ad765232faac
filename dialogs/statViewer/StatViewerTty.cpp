// The terminal form of the status file viewer: the text on the terminal and,
// when shown modally, a menu with the window's three items.
#include "StatViewer.h"
#include "Windows.h"
#include "common/TtyIo.h"

#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>

namespace veltoweb {

namespace {

void PrintOnDefaultPrinter(const QString &text)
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
    PrintStatText(printer, text);
}

}  // namespace

void ShowStatFileTty(Ui &, const QString &fileName, int showMode)
{
    StatViewer viewer;
    if (!ReadStatLines(fileName, viewer.text))
        return;
    viewer.statName = fileName;
    QString shown = viewer.text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    tty::Write(QStringLiteral("\n== Status.inf ==\n") + shown);
    if (showMode != 1)
        return;
    const QStringList items{QStringLiteral("Stampa"), QStringLiteral("Modifica"), QStringLiteral("Chiudi")};
    for (;;) {
        const int choice = tty::Choose(QStringLiteral("Status.inf"), {}, items, 2, 2);
        if (choice == 0) {
            PrintOnDefaultPrinter(viewer.text);
        } else if (choice == 1) {
            // The editor shares the terminal, so the viewer waits for it.
            if (!StartEditor(viewer.statName, RunsInTerminal(), true))
                tty::Write(QStringLiteral("Impossibile avviare l'editor.\n"));
            return;
        } else {
            return;
        }
    }
}

}  // namespace veltoweb
