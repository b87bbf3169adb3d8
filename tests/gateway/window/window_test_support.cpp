#include "tests/gateway/window/window_test_support.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <memory>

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

void OnNextModal(std::function<void(QWidget*)> action) {
    auto polls = std::make_shared<int>(0);
    auto timer = new QTimer();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, polls, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr && ++*polls < 1000) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

}  // namespace windowtest
