/*
 * Builds the test program's single QApplication on first use and registers a googletest global
 * environment whose TearDown deletes it after all tests have run.
 */
#include "tests/support/gui_application.h"

#include <gtest/gtest.h>

namespace testsupport {
namespace {

QApplication* theApp = nullptr;

class AppEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // Resetting the pointer lets a later call build a fresh application instead of using a
        // deleted one.
        delete theApp;
        theApp = nullptr;
    }
};

// Registering during static initialisation gives googletest ownership of the environment; the
// variable exists only to make that call.
[[maybe_unused]] const auto* const kAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

QApplication& GuiApplication() {
    if (theApp == nullptr) {
        // An existing non-empty setting is left alone, so a platform chosen by the caller wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // These are static because QApplication keeps references to argc and argv for as long as
        // it lives.
        static int argc = 1;
        static char name[] = "widget_tests";
        static char* argv[] = {name, nullptr};
        theApp = new QApplication(argc, argv);
    }
    return *theApp;
}

}  // namespace testsupport
