// The control's look in a container: a plain yellow square, disabled, no children.
#include <veltoweb/VeltoWebCtrl.h>

#include "common/Twips.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

QWidget *VeltoWebCtrl::createWidget(QWidget *parent) const
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;  // a widget without a QApplication would end the process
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
