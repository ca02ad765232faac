/*
 * Builds the Qt or the terminal front end, as asked or as the running application allows.
 */
#include "QtUi.h"
#include "TtyUi.h"

#include <QApplication>

namespace veltoweb {

std::unique_ptr<Ui> makeUi(FrontEnd frontEnd)
{
    // A plain QCoreApplication has no widgets.
    const bool haveWidgets = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (frontEnd == FrontEnd::Gui || (frontEnd == FrontEnd::Auto && haveWidgets))
        return std::make_unique<QtUi>();
    return std::make_unique<TtyUi>();
}

}  // namespace veltoweb
