// The one QCoreApplication of a test program, made on first use (the programs run gtest's main).
#pragma once

#include <QCoreApplication>

namespace testsupport {

/// The test program's application object; created the first time this is called.
QCoreApplication& QtApplication();

}  // namespace testsupport
