// The application's error display: a modal critical message box captioned with the title.
#pragma once

#include <QWidget>

#include "platform/one_at_a_time.h"
#include "sender/core/error_display.h"

namespace tolvane {

class MessageBoxDisplay : public ErrorDisplay {
public:
    explicit MessageBoxDisplay(QWidget* parent) : parent_(parent) {}
    void showError(const std::string& text) override;

private:
    QWidget* parent_;
    platform::OneAtATime boxes_;
};

}  // namespace tolvane
