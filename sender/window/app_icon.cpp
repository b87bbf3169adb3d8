#include "sender/window/app_icon.h"

#include "platform/painted_icon.h"

namespace tolvane {

QIcon AppIcon() {
    return platform::PaintedIcon([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2e, 0x8b, 0x57));
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(32, 30), QPointF(32, 54));
        p.drawLine(QPointF(22, 54), QPointF(42, 54));
        // Waves on both sides of the mast's tip: arcs of circles around it, in 1/16 degrees.
        for (const QRectF circle : {QRectF(22, 14, 20, 20), QRectF(12, 4, 40, 40)}) {
            p.drawArc(circle, -45 * 16, 90 * 16);
            p.drawArc(circle, 135 * 16, 90 * 16);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xd2, 0x3f));
        p.drawEllipse(QPointF(32, 24), 5, 5);
    });
}

}  // namespace tolvane
