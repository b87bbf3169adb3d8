// The error display on screen: a modal critical message box, one at a time.
#pragma once

#include <QString>
#include <QWidget>
#include <utility>

#include "platform/error_display.h"
#include "platform/one_at_a_time.h"
#include "platform/qt_text.h"

namespace platform {

class MessageBoxErrorDisplay : public ErrorDisplay {
public:
    /// Boxes captioned `caption`, showing texts in `coding`, over `parent` (none: the box is a
    /// window of its own).
    MessageBoxErrorDisplay(QString caption, TextCoding coding, QWidget* parent = nullptr)
        : caption_(std::move(caption)), coding_(coding), parent_(parent) {}
    void showError(const std::string& text) override;

private:
    QString caption_;
    TextCoding coding_;
    QWidget* parent_;
    OneAtATime boxes_;
};

}  // namespace platform
