// The prompts' pictures, drawn in code so no image files are shipped.
#pragma once

#include <QPixmap>

namespace veltoweb {

// Red octagonal stop sign with the word STOP in white, 32 x 32 pixels.
QPixmap StopSignIcon();
// Yellow warning triangle with a black exclamation mark, 32 x 32 pixels.
QPixmap WarningIcon();

}  // namespace veltoweb
