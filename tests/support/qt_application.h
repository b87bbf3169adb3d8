// The one Qt application object of a test or benchmark program, and modal dialogs met from inside
// their own event loop.
#pragma once

#include <QApplication>
#include <functional>

namespace testsupport {

/// The program's QApplication, made on first use, on the offscreen platform unless
/// QT_QPA_PLATFORM names another. In a test program it is deleted once the tests are done, before
/// the leak check, so that what it holds (fonts above all) is released and only real leaks are
/// reported.
QApplication& QtApplication();

/// Runs `action` on the modal dialog that the next call opens, from inside its event loop.
/// The action gets the active modal widget (null if none appeared in time) and must close it.
void OnNextModal(std::function<void(QWidget*)> action);

}  // namespace testsupport
