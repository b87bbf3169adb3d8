// An error display that records what it would show, for tests of both programs.
#pragma once

#include <string>
#include <vector>

#include "platform/error_display.h"

namespace testsupport {

/// Records every text instead of showing it, as the message box would show it.
class RecordingErrorDisplay : public platform::ErrorDisplay {
public:
    void showError(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

}  // namespace testsupport
