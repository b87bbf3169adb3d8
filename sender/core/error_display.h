// How an error that escapes a handler reaches the user: one modal box, captioned with the
// application's title. Handlers run through RunHandler, the one place errors are caught.
#pragma once

#include <functional>
#include <string>

namespace tolvane {

class ErrorDisplay {
public:
    virtual ~ErrorDisplay() = default;
    /// Shows `text` as it stands and returns once the user has dismissed it; while another
    /// message is open, the text waits its turn and the call returns at once.
    virtual void showError(const std::string& text) = 0;
};

/// The text the error box shows for an error message: a "." is added when the last character
/// comes after "." in character order, so a message ending in a blank, "!", "'" or "." gets none.
std::string ErrorBoxText(std::string message);

/// Runs a handler as the message loop runs one: an error that escapes it is shown and the rest of
/// the handler is skipped. Returns false when an error was shown.
bool RunHandler(ErrorDisplay& display, const std::function<void()>& handler);

}  // namespace tolvane
