// The Qt front end's table of forms, its message box, beep and text viewer.
#include "Forms.h"
#include "common/OwnerWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace veltoweb {

MsgAnswer MessageBoxQt(const MessageBoxSpec &box)
{
    QMessageBox mb(OwnerWindow());
    SetModality(mb);
    mb.setText(box.text);
    mb.setWindowTitle(box.title.isEmpty() ? QStringLiteral("VeltoWeb") : box.title);
    switch (box.icon) {
    case MsgIcon::None: mb.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Question: mb.setIcon(QMessageBox::Question); break;
    case MsgIcon::Information: mb.setIcon(QMessageBox::Information); break;
    case MsgIcon::Exclamation: mb.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: mb.setIcon(QMessageBox::Critical); break;
    }
    if (box.buttons == MsgButtons::YesNo) {
        mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        mb.setDefaultButton(box.defaultButton == MsgAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
        mb.setEscapeButton(QMessageBox::No);
    } else {
        mb.setStandardButtons(QMessageBox::Ok);
        mb.setDefaultButton(QMessageBox::Ok);
    }
    const int r = mb.exec();
    if (box.buttons == MsgButtons::YesNo)
        return r == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    return MsgAnswer::Ok;
}

void BeepQt() { QApplication::beep(); }

void ShowTextFileQt(const QString &path)
{
    // The desktop's viewer for the file; the path is handed over as a URL, never through a shell.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

const Forms &QtForms()
{
    static const Forms forms = {
        ShowOptionsQt, ShowPromptQt, ShowProgressQt, ShowPathBrowserQt, ShowStatFileQt,
        MessageBoxQt, BeepQt, ShowTextFileQt,
    };
    return forms;
}

}  // namespace veltoweb
