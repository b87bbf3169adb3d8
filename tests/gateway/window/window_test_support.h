// Shared by the window tests: the one QApplication (offscreen), an error display that records,
// temporary folders, and polling waits.
#pragma once

#include <QApplication>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/qt_application.h"
#include "tests/support/recording_error_display.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace windowtest {

/// The test program's QApplication, made on first use with the Fusion style.
QApplication& App();

using testsupport::RecordingErrorDisplay;

using testsupport::WaitUntil;

using testsupport::OnNextModal;

}  // namespace windowtest
