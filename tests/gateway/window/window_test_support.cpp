#include "tests/gateway/window/window_test_support.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QStyleFactory>
#include <QThread>

#include "tests/support/gui_application.h"

namespace windowtest {

QApplication& App() {
    static QApplication& app = []() -> QApplication& {
        QApplication& made = testsupport::GuiApplication();
        QApplication::setApplicationDisplayName(QStringLiteral("Zephrix"));
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setQuitOnLastWindowClosed(false);
        return made;
    }();
    return app;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace windowtest
