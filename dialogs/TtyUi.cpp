// The terminal front end (TtyUi): each window's entry point, its message box, beep and text viewer.
#include "Forms.h"
#include "FrontEnds.h"
#include "common/ItalianQt.h"
#include "common/TtyIo.h"

#include <QFile>
#include <QProcess>
#include <unistd.h>

namespace veltoweb {

MsgAnswer MessageBoxTty(const MessageBoxSpec &box)
{
    if (box.buttons == MsgButtons::YesNo) {
        const int def = box.defaultButton == MsgAnswer::Yes ? 0 : 1;
        const int i = tty::Choose(box.title, {box.text}, {YesCaption(), NoCaption()}, def, 1);
        return i == 0 ? MsgAnswer::Yes : MsgAnswer::No;
    }
    tty::Choose(box.title.isEmpty() ? QStringLiteral("VeltoWeb") : box.title, {box.text}, {OkCaption()}, 0, 0);
    return MsgAnswer::Ok;
}

void BeepTty() { tty::Write(QStringLiteral("\a")); }

void ShowTextFileTty(const QString &path)
{
    // $PAGER (default less) on a terminal, else the file printed to standard output.
    // The path is one argument of the program, never passed through a shell.
    // What cannot be shown says why, in one line on the terminal.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        tty::Write(QStringLiteral("Impossibile aprire %1: %2.\n").arg(path, tty::WhyUnreadable(path)));
        return;
    }
    if (isatty(1) == 1) {
        QString pager = qEnvironmentVariable("PAGER");
        if (pager.isEmpty())
            pager = QStringLiteral("less");
        QStringList parts = QProcess::splitCommand(pager);
        if (!parts.isEmpty()) {
            const QString program = parts.takeFirst();
            parts << path;
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.setInputChannelMode(QProcess::ForwardedInputChannel);
            p.start(program, parts);
            if (p.waitForStarted(5000)) {
                p.waitForFinished(-1);
                return;
            }
        }
        tty::Write(QStringLiteral("Impossibile avviare il visualizzatore '%1': il file segue qui.\n").arg(pager));
    }
    QFile out;
    if (out.open(stdout, QIODevice::WriteOnly))
        out.write(f.readAll());
}

Choice TtyUi::showOptions(Folders &f) { return ShowOptionsTty(f, *this); }
Choice TtyUi::showStatErr(Folders &f) { return ShowPromptTty(StatErrPrompt(), *this, &f, QString()); }
Choice TtyUi::showPathErr(Folders &f) { return ShowPromptTty(PathErrPrompt(), *this, &f, QString()); }
Choice TtyUi::showLowSpeed() { return ShowPromptTty(LowSpeedPrompt(), *this, nullptr, QString()); }
Choice TtyUi::showPart(const QString &aggName) { return ShowPromptTty(PartPrompt(), *this, nullptr, aggName); }
void TtyUi::runInProgressWindow(ProgressTask &task) { ShowProgressTty(task); }
QString TtyUi::showPathBrowser(FolderField field, const QString &start) { return ShowPathBrowserTty(*this, field, start); }
void TtyUi::showStatFile(const QString &fileName, ShowMode mode) { ShowStatFileTty(fileName, mode); }
MsgAnswer TtyUi::messageBox(const MessageBoxSpec &box) { return MessageBoxTty(box); }
void TtyUi::beep() { BeepTty(); }
void TtyUi::showTextFile(const QString &path) { ShowTextFileTty(path); }

}  // namespace veltoweb
