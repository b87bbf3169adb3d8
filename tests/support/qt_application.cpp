#include "tests/support/qt_application.h"

namespace testsupport {

QCoreApplication& QtApplication() {
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        return *existing;
    }
    static int argc = 1;
    static char name[] = "gateway_test";
    static char* argv[] = {name, nullptr};
    // Lives until the program ends: Qt objects of the tests may outlive any one test.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

}  // namespace testsupport
