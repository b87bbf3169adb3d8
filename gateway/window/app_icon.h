// Zephrix's icon, painted: a sun and wind strokes on a blue tile. The SVG the desktop entry uses
// (packaging/org.zephrix.Zephrix.svg) draws the same picture.
#pragma once

#include <QIcon>

namespace zephrix {

QIcon AppIcon();

}  // namespace zephrix
