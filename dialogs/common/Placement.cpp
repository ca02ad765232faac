#include "Placement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace veltoweb {

namespace {

// The window icon, three boxes and the margins of a common title bar.
constexpr int kTitleBarFurniture = 120;

}  // namespace

void CentreOnScreen(QWidget &w)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    w.move(area.left() + (area.width() - w.width()) / 2, area.top() + (area.height() - w.height()) / 2);
}

int TitleWidth(const QString &title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    // A little larger than the text of the window: many themes title in a bigger face.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.1);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarFurniture;
}

}  // namespace veltoweb
