/*
 * Adds a closing full stop to messages shown to the user, and runs handlers so that a
 * std::exception escaping one is shown and not passed on.
 */
#include "gateway/window/error_display.h"

#include <exception>

namespace zephrix {

std::string ErrorDisplayText(const std::string& message) {
    // Compared as unsigned, so a message ending in a digit or a byte of a multi-byte character
    // gets a "."; "Disk full" becomes "Disk full.", while "Done!" stays as it is.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

bool RunHandler(ErrorDisplay& display, const std::function<void()>& handler) {
    // Only exceptions derived from std::exception are caught here; anything else reaches the
    // caller.
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        display.showError(e.what());
    }
    return false;
}

}  // namespace zephrix
