// Waiting in tests that run Qt's event loop: until a condition holds, or for a while.
#pragma once

#include <chrono>
#include <functional>

#include "tests/support/patience.h"

namespace testsupport {

/// Runs Qt's event loop until `done` holds or `patience` passes; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience);

/// Runs Qt's event loop for `duration`.
void RunEvents(std::chrono::milliseconds duration);

}  // namespace testsupport
