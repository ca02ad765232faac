// The Qt front end (QtUi): each window's entry point, its message box, beep and text viewer.
#include "Forms.h"
#include "FrontEnds.h"
#include "common/ItalianQt.h"
#include "common/OwnerWindow.h"
#include "common/Placement.h"
#include "common/TtyIo.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace veltoweb {

MsgAnswer MessageBoxQt(const MessageBoxSpec &box)
{
    QMessageBox mb(OwnerWindow());
    SetModality(mb);
    // A fixed box with a close box and no minimise or maximise box.
    mb.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    mb.setText(box.text);
    mb.setWindowTitle(box.title.isEmpty() ? QStringLiteral("VeltoWeb") : box.title);
    switch (box.icon) {
    case MsgIcon::None: mb.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Question: mb.setIcon(QMessageBox::Question); break;
    case MsgIcon::Information: mb.setIcon(QMessageBox::Information); break;
    case MsgIcon::Exclamation: mb.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: mb.setIcon(QMessageBox::Critical); break;
    }
    // Wide enough for its title ("Servizio aggiornamento prodotti Quarna" over
    // a short text). After setIcon, which lays the box out anew.
    if (auto *grid = qobject_cast<QGridLayout *>(mb.layout()))
        grid->addItem(new QSpacerItem(TitleWidth(mb.windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // Buttons of the control's own, in Italian whatever Qt's translations say
    // (standard buttons would follow them).
    if (box.buttons == MsgButtons::YesNo) {
        QPushButton *yes = mb.addButton(YesCaption(), QMessageBox::YesRole);
        QPushButton *no = mb.addButton(NoCaption(), QMessageBox::NoRole);
        mb.setDefaultButton(box.defaultButton == MsgAnswer::Yes ? yes : no);
        mb.setEscapeButton(no);
        mb.exec();
        return mb.clickedButton() == yes ? MsgAnswer::Yes : MsgAnswer::No;
    }
    QPushButton *ok = mb.addButton(OkCaption(), QMessageBox::AcceptRole);
    mb.setDefaultButton(ok);
    mb.setEscapeButton(ok);
    mb.exec();
    return MsgAnswer::Ok;
}

void BeepQt() { QApplication::beep(); }

QUrl TextFileUrl(const QString &path)
{
    // A relative name would give "file:dl/rep.log", which openers take for a web address.
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

void ShowTextFileQt(const QString &path)
{
    // The desktop's viewer for the file; the path is handed over as a URL, never through a shell.
    // A file that cannot be read, or no launcher, is said in a box (and on standard error).
    const QString file = QFileInfo(path).absoluteFilePath();
    QString why;
    if (!QFileInfo(file).isFile() || !QFile(file).open(QIODevice::ReadOnly))
        why = QStringLiteral("Impossibile aprire %1: %2.").arg(file, tty::WhyUnreadable(file));
    else if (!QDesktopServices::openUrl(TextFileUrl(file)))
        why = QStringLiteral("Impossibile mostrare %1: nessuna applicazione del desktop lo apre.").arg(file);
    if (why.isEmpty())
        return;
    tty::Write(why + QLatin1Char('\n'));
    MessageBoxSpec box;
    box.text = why;
    box.icon = MsgIcon::Exclamation;
    MessageBoxQt(box);
}

Choice QtUi::showOptions(Folders &f) { return ShowOptionsQt(f, *this); }
Choice QtUi::showStatErr(Folders &f) { return ShowPromptQt(StatErrPrompt(), *this, &f, QString()); }
Choice QtUi::showPathErr(Folders &f) { return ShowPromptQt(PathErrPrompt(), *this, &f, QString()); }
Choice QtUi::showLowSpeed() { return ShowPromptQt(LowSpeedPrompt(), *this, nullptr, QString()); }
Choice QtUi::showPart(const QString &aggName) { return ShowPromptQt(PartPrompt(), *this, nullptr, aggName); }
void QtUi::runInProgressWindow(ProgressTask &task) { ShowProgressQt(task); }
QString QtUi::showPathBrowser(FolderField field, const QString &start) { return ShowPathBrowserQt(*this, field, start); }
void QtUi::showStatFile(const QString &fileName, ShowMode mode) { ShowStatFileQt(fileName, mode); }
MsgAnswer QtUi::messageBox(const MessageBoxSpec &box) { return MessageBoxQt(box); }
void QtUi::beep() { BeepQt(); }
void QtUi::showTextFile(const QString &path) { ShowTextFileQt(path); }

}  // namespace veltoweb
