// The one QApplication of a widget test program.
#pragma once

#include <QApplication>

namespace testsupport {

/// The test program's QApplication, made on first use, on the offscreen platform unless
/// QT_QPA_PLATFORM names another. It is deleted once the tests are done, before the leak check,
/// so that what it holds (fonts above all) is released and only real leaks are reported.
QApplication& GuiApplication();

}  // namespace testsupport
