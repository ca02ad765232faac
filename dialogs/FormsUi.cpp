#include "FormsUi.h"

#include "Failure.h"

#include <QApplication>

namespace veltoweb {

Choice FormsUi::showOptions(SessionState &s) { return forms_.options(s, *this); }
Choice FormsUi::showStatErr(SessionState &s) { return forms_.prompt(StatErrPrompt(), *this, &s, QString()); }
Choice FormsUi::showPathErr(SessionState &s) { return forms_.prompt(PathErrPrompt(), *this, &s, QString()); }
Choice FormsUi::showLowSpeed() { return forms_.prompt(LowSpeedPrompt(), *this, nullptr, QString()); }
Choice FormsUi::showPart(const QString &aggName) { return forms_.prompt(PartPrompt(), *this, nullptr, aggName); }
void FormsUi::runInProgressWindow(ProgressTask &task) { forms_.progress(task); }
QString FormsUi::showPathBrowser(FolderField field, const QString &start) { return forms_.pathBrowser(*this, field, start); }
void FormsUi::showStatFile(const QString &fileName, ShowMode mode) { forms_.statFile(fileName, mode); }
MsgAnswer FormsUi::messageBox(const MessageBoxSpec &box) { return forms_.messageBox(box); }
void FormsUi::beep() { forms_.beep(); }
void FormsUi::showTextFile(const QString &path) { forms_.textFile(path); }

std::unique_ptr<Ui> MakeFrontEndUi(FrontEnd frontEnd)
{
    // A widget made without a QApplication ends the process: a host that has
    // none gets terminal prompts (Auto) or a failure it can report (Gui).
    const bool haveWidgets = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (frontEnd == FrontEnd::Gui && !haveWidgets)
        Fail(FailureNumber::NoWindows,
             QStringLiteral("The Qt windows were asked for, but the program runs no QApplication to show them."));
    if (haveWidgets && frontEnd != FrontEnd::Tty)
        return std::make_unique<FormsUi>(QtForms());
    return std::make_unique<FormsUi>(TtyForms());
}

namespace {

// The front end registers itself with the core when the library is loaded;
// the core builds it from the factory at the first window.
struct FrontEndRegistration {
    FrontEndRegistration() { SetUiFactory(&MakeFrontEndUi); }
} const registration;

}  // namespace

}  // namespace veltoweb
