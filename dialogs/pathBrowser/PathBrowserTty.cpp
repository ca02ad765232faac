// The terminal form of the folder browser: a path prompt over PathBrowser.
#include "PathBrowser.h"
#include "Forms.h"
#include "common/TtyIo.h"

namespace veltoweb {

namespace {

// What the window's lists would show: the folder's subfolders.
void ShowFolder(const PathBrowser &b)
{
    const DirList &dirs = b.dirs();
    // The folder is listed only when the box names the folder the list is on. After a path that is
    // not an existing folder, the list stays where it was and nothing is printed.
    if (b.text().isEmpty() || AbsoluteFolder(b.text()) != dirs.path())
        return;
    QString out = QStringLiteral("Directories:\n");
    int shown = 0;
    // Entries on the chain are the way down from the root, so only the current folder's subfolders
    // are printed.
    for (const DirList::Entry &e : dirs.entries())
        if (!e.inChain) {
            out += QStringLiteral("  ") + e.caption + QLatin1Char('\n');
            ++shown;
        }
    if (shown == 0)
        out += QStringLiteral("  (nessuna)\n");
    tty::Write(out);
}

}  // namespace

QString ShowPathBrowserTty(Ui &ui, FolderField field, const QString &start)
{
    PathBrowser b(ui, field, start);
    b.load();
    tty::Write(QStringLiteral("\n== Sfoglia ==\n"));
    QString typed = b.text();
    for (;;) {
        QString answer;
        // End of input counts as Annulla, so the result is the empty path.
        if (!tty::AskText(QStringLiteral("Path"), typed, answer)) {
            b.cancel();  // end of input
            return b.path();
        }
        // The caret goes to the end of the answer, as if it had been typed.
        b.userEditText(answer, static_cast<int>(answer.size()));
        typed = b.text();
        ShowFolder(b);

        QStringList buttons{QStringLiteral("Ok")};
        // Crea is offered only when the window would show it both visible and enabled. Annulla
        // always comes last, and that index is what Choose gets for cancelling.
        const bool canCreate = b.createVisible() && b.createEnabled();
        if (canCreate)
            buttons << QStringLiteral("Crea");
        buttons << QStringLiteral("Cambia path") << QStringLiteral("Annulla");
        const int cancelIndex = static_cast<int>(buttons.size()) - 1;
        const int choice = tty::Choose(QStringLiteral("Sfoglia"), {QStringLiteral("Path: ") + b.text()}, buttons, 0,
                                       cancelIndex);
        const QString pressed = buttons[choice];
        // Ok may leave the browser open when the status.inf question is answered No; the loop then
        // asks again, as Cambia path does.
        if (pressed == QLatin1String("Ok")) {
            b.ok();
            if (b.unloaded())
                return b.path();
        } else if (pressed == QLatin1String("Crea")) {
            b.create();
            ShowFolder(b);
        } else if (choice == cancelIndex) {
            b.cancel();
            return b.path();
        }
    }
}

}  // namespace veltoweb
