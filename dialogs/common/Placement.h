// Where the Qt forms open, and how wide a window must be for its title.
#pragma once

class QString;
class QWidget;

namespace veltoweb {

// Centres w on the primary screen: left = (screen width - window width) / 2,
// top likewise. Does nothing without a screen.
void CentreOnScreen(QWidget &w);

// The width in pixels a window needs for title to show whole in its title
// bar: the text in the bold application font (the face window managers use
// for titles) plus room for the window icon and three title-bar boxes.
int TitleWidth(const QString &title);

}  // namespace veltoweb
