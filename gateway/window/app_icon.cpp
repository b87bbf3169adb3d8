/*
 * Paints the program's icon through platform::PaintedIcon: a filled rounded tile from 2 to 62 on
 * each axis, a filled disc near its upper left, then three white strokes.
 */
#include "gateway/window/app_icon.h"

#include "platform/painted_icon.h"

namespace zephrix {

QIcon AppIcon() {
    return platform::PaintedIcon([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2a, 0x6f, 0xb5));
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        p.setBrush(QColor(0xff, 0xd2, 0x3f));
        p.drawEllipse(QPointF(22, 22), 11, 11);
        // From here the brush is cleared, so the three lines are drawn as round-capped strokes
        // with no fill.
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(10, 36), QPointF(44, 36));
        p.drawLine(QPointF(18, 45), QPointF(54, 45));
        p.drawLine(QPointF(10, 54), QPointF(38, 54));
    });
}

}  // namespace zephrix
