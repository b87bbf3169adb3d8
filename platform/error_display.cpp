#include "platform/error_display.h"

#include <exception>
#include <utility>

namespace platform {

std::string ErrorText(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        message += '.';
    }
    return message;
}

bool RunHandler(ErrorDisplay& display, const std::function<void()>& handler) {
    std::string message;
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        message = e.what();
    }
    // Shown outside the catch block: the box runs a message loop, and handlers that run inside it
    // may raise errors of their own.
    display.showError(ErrorText(std::move(message)));
    return false;
}

}  // namespace platform
