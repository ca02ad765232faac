// Window geometry is given in twips; at 96 dots per inch 15 twips are one pixel.
#pragma once

#include <QRect>

namespace veltoweb {

// Twips to pixels.
constexpr int Px(int twips) { return twips / 15; }
// A rectangle given in twips, in pixels.
inline QRect PxRect(int left, int top, int width, int height)
{
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

}  // namespace veltoweb
