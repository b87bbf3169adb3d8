/*
 * Styles a plain-text label as a link and turns a left-button release inside it into the clicked
 * signal.
 */
#include "gateway/window/link_label.h"

#include <QMouseEvent>

namespace zephrix {

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(kLinkBlue.r, kLinkBlue.g, kLinkBlue.b));
    setPalette(p);
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the label before release emits nothing; the base class still
    // receives the event either way.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

}  // namespace zephrix
