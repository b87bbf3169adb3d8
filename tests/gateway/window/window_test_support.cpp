#include "tests/gateway/window/window_test_support.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <memory>

namespace windowtest {

namespace {

QApplication* theApp = nullptr;

// The application goes when the tests are done, before the leak check, so that what it holds
// (fonts above all) is released and only real leaks are reported.
class AppEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete theApp;
        theApp = nullptr;
    }
};

[[maybe_unused]] const auto* const kAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

QApplication& App() {
    if (theApp == nullptr) {
        static int argc = 1;
        static char name[] = "gateway_window_tests";
        static char* argv[] = {name, nullptr};
        theApp = new QApplication(argc, argv);
        QApplication::setApplicationDisplayName(QStringLiteral("Zephrix"));
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setQuitOnLastWindowClosed(false);
    }
    return *theApp;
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
