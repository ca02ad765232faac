// Creating the named controls of the Qt forms, each at its place.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <utility>

namespace veltoweb {

// A new control of type W, child of parent, named name and placed at place (in
// pixels); args are what W's constructor takes before the parent (a label's
// text, a button's caption, a frame's title). Never throws but bad_alloc.
template <typename W, typename... Args>
W *PlaceControl(QWidget *parent, const char *name, const QRect &place, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(place);
    return w;
}

}  // namespace veltoweb
