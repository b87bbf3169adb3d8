// The error display: how an error that escapes a handler reaches the user. The window shows a
// message box; tests record the messages.
#pragma once

#include <functional>
#include <string>

namespace zephrix {

class ErrorDisplay {
public:
    virtual ~ErrorDisplay() = default;
    /// Shows `message` to the user and returns when the user has dismissed it.
    virtual void showError(const std::string& message) = 0;
};

/// The text the error display shows for `message`: a "." is added when the last character comes
/// after "." in character order, so a message ending in a blank, "!", "'" or "." gets none.
std::string ErrorDisplayText(const std::string& message);

/// Runs a handler; an error escaping it goes to `display` and the handler's remaining steps are
/// skipped. Returns false when an error was shown.
bool RunHandler(ErrorDisplay& display, const std::function<void()>& handler);

}  // namespace zephrix
