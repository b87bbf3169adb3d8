// How an error that escapes a handler reaches the user, in both programs: handlers run through
// RunHandler, the one place errors are caught, which turns the error's message into the text the
// user sees and hands it to the error display. The programs show a message box; tests record.
#pragma once

#include <functional>
#include <string>

namespace platform {

class ErrorDisplay {
public:
    virtual ~ErrorDisplay() = default;
    /// Shows `text` as it stands. Timers and sockets go on while a message is open, and may show
    /// errors of their own: such a text waits its turn and the call returns at once, without
    /// waiting for the user. Otherwise the call returns once the user has dismissed the message.
    virtual void showError(const std::string& text) = 0;
};

/// The text the user sees for an error message: a "." is added when the last character comes
/// after "." in character order, so a message ending in a blank, "!", "'" or "." gets none.
std::string ErrorText(std::string message);

/// Runs a handler as the message loop runs one: an error that escapes it is shown, as ErrorText
/// has it, and the rest of the handler is skipped. Returns false when an error was shown.
bool RunHandler(ErrorDisplay& display, const std::function<void()>& handler);

}  // namespace platform
