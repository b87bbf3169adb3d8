/*
 * Makes the program's single QApplication on first use and deletes it through a googletest global
 * environment once all tests have run. OnNextModal polls every 20 ms for the active modal widget
 * and hands it to the action, so a test can act on a dialog from inside that dialog's own event
 * loop.
 */
#include "tests/support/qt_application.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <memory>
#include <utility>

#include "tests/support/patience.h"

namespace testsupport {
namespace {

// Owned here; it is null before first use and again after TearDown.
QApplication* theApp = nullptr;

class AppEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete theApp;
        theApp = nullptr;
    }
};

// Registered during static initialisation, so googletest calls TearDown once, after the last test.
[[maybe_unused]] const auto* const kAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

QApplication& QtApplication() {
    if (theApp == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // QApplication keeps references to argc and argv, so they must outlive it; static storage
        // ensures that.
        static int argc = 1;
        static char name[] = "widget_tests";
        static char* argv[] = {name, nullptr};
        theApp = new QApplication(argc, argv);
    }
    return *theApp;
}

void OnNextModal(std::function<void(QWidget*)> action) {
    // A shared counter, because the capture list of a lambda that is not mutable cannot be
    // incremented.
    auto polls = std::make_shared<int>(0);
    auto timer = new QTimer();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, polls, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        // Gives up after kPatience / 20 ms polls (60 s gives 3000) and then calls the action with
        // null.
        if (modal == nullptr && ++*polls < kPatience / std::chrono::milliseconds(20)) {
            return;
        }
        timer->stop();
        // The timer stops before the action runs, so a dialog loop that the action starts cannot
        // trigger it again; deleteLater avoids deleting the timer inside its own timeout.
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

}  // namespace testsupport
