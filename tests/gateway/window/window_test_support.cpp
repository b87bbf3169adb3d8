/*
 * Makes the test program's single QApplication on the first call through a function-local static,
 * then sets its display name, the Fusion style and keeps it running after windows close.
 */
#include "tests/gateway/window/window_test_support.h"

#include <gtest/gtest.h>

#include <QStyleFactory>

#include "tests/support/qt_application.h"

namespace windowtest {

QApplication& App() {
    static QApplication& app = []() -> QApplication& {
        QApplication& made = testsupport::QtApplication();
        QApplication::setApplicationDisplayName(QStringLiteral("Zephrix"));
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setQuitOnLastWindowClosed(false);
        return made;
    }();
    return app;
}

}  // namespace windowtest
