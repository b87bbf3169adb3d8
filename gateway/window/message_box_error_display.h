// The error display on screen: a modal critical message box captioned with the application's
// title.
#pragma once

#include "gateway/window/error_display.h"
#include "platform/one_at_a_time.h"

namespace zephrix {

class MessageBoxErrorDisplay : public ErrorDisplay {
public:
    void showError(const std::string& message) override;

private:
    platform::OneAtATime boxes_;
};

}  // namespace zephrix
