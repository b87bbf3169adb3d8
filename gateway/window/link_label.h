// A label that acts as a web link: blue, underlined, a hand cursor, and a click.
#pragma once

#include <QLabel>

#include "gateway/core/view.h"

namespace zephrix {

/// The links' text colour.
inline constexpr Rgb kLinkBlue{0, 0, 255};

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace zephrix
