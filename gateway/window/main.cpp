// Zephrix: a weather gateway that lives in the tray and uploads the station's weather to APRS-IS.
#include <QApplication>
#include <cstdio>

#include "gateway/window/single_instance.h"
#include "gateway/window/zephrix_program.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QString title = QString::fromLatin1(zephrix::kApplicationTitle);
    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);
    QGuiApplication::setDesktopFileName(QStringLiteral("zephrix"));
    QApplication::setStyle(QStringLiteral("Fusion"));

    // Decided before anything of the program exists, so a second copy never starts a timer.
    zephrix::SingleInstanceGuard guard(zephrix::SingleInstanceGuard::DefaultFolder(),
                                       zephrix::SingleInstanceGuard::NameFor(title));
    if (!guard.claim()) {
        if (!guard.askRunningCopyToShow(10000)) {
            std::fprintf(stderr, "Zephrix is already running, but did not answer.\n");
        }
        return 0;
    }

    zephrix::ZephrixProgram program;
    QObject::connect(&guard, &zephrix::SingleInstanceGuard::showRequested, &program,
                     [&program] { program.window().showFromTray(); });
    program.start();
    return application.exec();
}
