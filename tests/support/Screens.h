// Renders a window offscreen into build/screens/<name>.png for review.
#pragma once

#include <QString>

class QWidget;

namespace veltoweb::test {

// Shows w (not modally), lets it lay out and paint, grabs it into
// <build>/screens/<name>.png and returns the file's path ("" on failure).
QString SaveScreen(QWidget &w, const QString &name);

}  // namespace veltoweb::test
