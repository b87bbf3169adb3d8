#include "sender/window/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace tolvane {

namespace {

// Drawn on a 64 by 64 grid, as the SVG is.
QPixmap Paint(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x8b, 0x57));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    QPen white(Qt::white, 5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(white);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(32, 30), QPointF(32, 54));
    p.drawLine(QPointF(22, 54), QPointF(42, 54));
    // Waves on both sides of the mast's tip, as arcs of circles around it.
    p.drawArc(QRectF(22, 14, 20, 20), -45 * 16, 90 * 16);
    p.drawArc(QRectF(22, 14, 20, 20), 135 * 16, 90 * 16);
    p.drawArc(QRectF(12, 4, 40, 40), -45 * 16, 90 * 16);
    p.drawArc(QRectF(12, 4, 40, 40), 135 * 16, 90 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd2, 0x3f));
    p.drawEllipse(QPointF(32, 24), 5, 5);
    return pixmap;
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128}) {
        icon.addPixmap(Paint(size));
    }
    return icon;
}

}  // namespace tolvane
