#include "FrontEnds.h"

#include "Failure.h"

#include <QApplication>

namespace veltoweb {

std::unique_ptr<Ui> MakeFrontEndUi(FrontEnd frontEnd)
{
    // A widget made without a QApplication ends the process: a host that has
    // none gets terminal prompts (Auto) or a failure it can report (Gui).
    const bool haveWidgets = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (frontEnd == FrontEnd::Gui && !haveWidgets)
        Fail(FailureNumber::NoWindows,
             QStringLiteral("The Qt windows were asked for, but the program runs no QApplication to show them."));
    if (haveWidgets && frontEnd != FrontEnd::Tty)
        return std::make_unique<QtUi>();
    return std::make_unique<TtyUi>();
}

namespace {

// The front end registers itself with the core when the library is loaded;
// the core builds it from the factory at the first window.
struct FrontEndRegistration {
    FrontEndRegistration() { SetUiFactory(&MakeFrontEndUi); }
} const registration;

}  // namespace

}  // namespace veltoweb
