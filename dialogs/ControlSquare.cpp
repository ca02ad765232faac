// The control's look in a container: a plain yellow square, disabled, no children.
#include <veltoweb/VeltoWebCtrl.h>

#include "common/Twips.h"

#include <QPalette>
#include <QWidget>

QWidget *VeltoWebCtrl::createWidget(QWidget *parent) const
{
    auto *square = new QWidget(parent);
    square->setObjectName(QStringLiteral("VeltoWebCtrl"));
    square->setFixedSize(veltoweb::Px(840), veltoweb::Px(840));
    QPalette pal = square->palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(255, 255, 0));
    square->setPalette(pal);
    square->setAutoFillBackground(true);
    square->setEnabled(false);
    square->setFocusPolicy(Qt::NoFocus);
    return square;
}
