/*
 * Saves a picture of a widget for review. It makes a screens folder under the build directory, or
 * under the current folder, then shows, paints, grabs and hides the widget.
 */
#include "Screens.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace veltoweb::test {

QString SaveScreen(QWidget &w, const QString &name)
{
#ifdef VELTOWEB_BUILD_DIR
    const QString folder = QStringLiteral(VELTOWEB_BUILD_DIR) + QStringLiteral("/screens");
#else
    const QString folder = QDir::currentPath() + QStringLiteral("/screens");
#endif
    QDir().mkpath(folder);
    w.show();
    // Pending layout and paint events run first, so the grab shows a finished window.
    QApplication::processEvents();
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = w.grab().save(file);
    w.hide();
    return ok ? file : QString();
}

}  // namespace veltoweb::test
