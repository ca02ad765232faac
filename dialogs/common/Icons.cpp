#include "Icons.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace veltoweb {

namespace {

constexpr int kSize = 32;

QImage blankImage()
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Regular octagon with flat top and bottom edges, centred in the icon.
QPolygonF octagon(double radius)
{
    const double c = kSize / 2.0;
    QPolygonF poly;
    for (int i = 0; i < 8; ++i) {
        const double a = (22.5 + 45.0 * i) * M_PI / 180.0;
        poly << QPointF(c + radius * std::cos(a), c + radius * std::sin(a));
    }
    return poly;
}

}  // namespace

QPixmap StopSignIcon()
{
    QImage image = blankImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // White rim inside a dark outline, then the red face.
    p.setPen(QPen(QColor(96, 0, 0), 1.0));
    p.setBrush(Qt::white);
    p.drawPolygon(octagon(15.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(204, 0, 0));
    p.drawPolygon(octagon(13.5));

    // The word, drawn as a path scaled to the face so that any font fits.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(20);
    QPainterPath text;
    text.addText(0, 0, font, QStringLiteral("STOP"));
    const QRectF box = text.boundingRect();
    const QRectF target(5.0, 12.0, 22.0, 8.0);
    QTransform t;
    t.translate(target.left(), target.top());
    t.scale(target.width() / box.width(), target.height() / box.height());
    t.translate(-box.left(), -box.top());
    p.setBrush(Qt::white);
    p.drawPath(t.map(text));
    p.end();
    return QPixmap::fromImage(image);
}

QPixmap WarningIcon()
{
    QImage image = blankImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF triangle;
    triangle << QPointF(16.0, 1.5) << QPointF(30.5, 29.5) << QPointF(1.5, 29.5);
    p.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 220, 0));
    p.drawPolygon(triangle);

    // The exclamation mark: a tapered bar and a dot.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    QPolygonF bar;
    bar << QPointF(14.2, 10.0) << QPointF(17.8, 10.0) << QPointF(16.8, 21.0) << QPointF(15.2, 21.0);
    p.drawPolygon(bar);
    p.drawEllipse(QPointF(16.0, 25.0), 1.9, 1.9);
    p.end();
    return QPixmap::fromImage(image);
}

}  // namespace veltoweb
