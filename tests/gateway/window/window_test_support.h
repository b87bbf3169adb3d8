// Shared by the window tests: the one QApplication (offscreen), an error display that records,
// temporary folders, and polling waits.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "gateway/window/error_display.h"

namespace windowtest {

/// The test program's QApplication, made on first use with the Fusion style.
QApplication& App();

/// Records every message instead of showing it.
class RecordingErrorDisplay : public zephrix::ErrorDisplay {
public:
    void showError(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

/// Processes events until `done` holds or `timeout` passes; returns `done()`.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

/// Runs `action` on the modal dialog that the next call opens, from inside its event loop.
/// The action gets the active modal widget (null if none appeared in time) and must close it.
void OnNextModal(std::function<void(QWidget*)> action);

}  // namespace windowtest
