// Where the Qt forms open.
#pragma once

class QWidget;

namespace veltoweb {

// Centres w on the primary screen: left = (screen width - window width) / 2,
// top likewise. Does nothing without a screen.
void CentreOnScreen(QWidget &w);

}  // namespace veltoweb
