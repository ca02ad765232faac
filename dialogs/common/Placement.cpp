#include "Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace veltoweb {

void CentreOnScreen(QWidget &w)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    w.move(area.left() + (area.width() - w.width()) / 2, area.top() + (area.height() - w.height()) / 2);
}

}  // namespace veltoweb
