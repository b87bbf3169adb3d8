// Shared by the window tests: the one QApplication (offscreen), an error display that records,
// temporary folders, and polling waits.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/gui_application.h"
#include "tests/support/recording_error_display.h"

namespace windowtest {

/// The test program's QApplication, made on first use with the Fusion style.
QApplication& App();

using testsupport::RecordingErrorDisplay;

/// Processes events until `done` holds or `timeout` passes; returns `done()`.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

using testsupport::OnNextModal;

}  // namespace windowtest
