// A program icon painted in code at the sizes desktops ask for, from one drawing on a 64 by 64
// grid (the grid of the programs' SVG icons).
#pragma once

#include <QIcon>
#include <QPainter>
#include <functional>

namespace platform {

/// The icon whose every size is `draw`, called on a painter scaled to the 64 by 64 grid, with
/// antialiasing on and a transparent background.
QIcon PaintedIcon(const std::function<void(QPainter&)>& draw);

}  // namespace platform
