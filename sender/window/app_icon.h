// Tolvane's icon, painted: a mast sending waves on a green tile. The SVG the desktop entry uses
// (packaging/org.zephrix.Tolvane.svg) draws the same picture.
#pragma once

#include <QIcon>

namespace tolvane {

QIcon AppIcon();

}  // namespace tolvane
