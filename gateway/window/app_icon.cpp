#include "gateway/window/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zephrix {

namespace {

// Drawn on a 64 by 64 grid, as the SVG is.
QPixmap Paint(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x6f, 0xb5));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    p.setBrush(QColor(0xff, 0xd2, 0x3f));
    p.drawEllipse(QPointF(22, 22), 11, 11);
    QPen wind(Qt::white, 5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(wind);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(10, 36), QPointF(44, 36));
    p.drawLine(QPointF(18, 45), QPointF(54, 45));
    p.drawLine(QPointF(10, 54), QPointF(38, 54));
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

}  // namespace zephrix
