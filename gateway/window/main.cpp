// Zephrix: a weather gateway that lives in the tray and uploads the station's weather to APRS-IS.
#include <QApplication>
#include <cstdio>

#include "gateway/window/app_icon.h"
#include "gateway/window/single_instance.h"
#include "gateway/window/zephrix_program.h"
#include "platform/command_line.h"

namespace {

// Printed for --help; the usage line matches the two options that AnswerInfoOption is given.
constexpr char kHelp[] =
    "Usage: zephrix [--help | --version]\n"
    "\n"
    "Uploads a weather station's reports to the APRS network (APRS-IS, CWOP) from the\n"
    "notification area. Without options it starts: its icon appears, with the window unless it\n"
    "is set to start minimised, and a second start brings the running copy forward. The settings\n"
    "are machine-wide; members of the group zephrix may save them. See zephrix(1).\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";
constexpr char kVersion[] = "Zephrix " GATEWAY_VERSION_TEXT "\n";

}  // namespace

int main(int argc, char* argv[]) {
    // When the helper yields a status, the program ends with it before any Qt object is built, so
    // no display is needed to answer an info option.
    if (const auto status = platform::AnswerInfoOption(argc, argv, kHelp, kVersion)) {
        return *status;
    }
    QApplication application(argc, argv);
    const QString title = QString::fromLatin1(zephrix::kApplicationTitle);
    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zephrix.Zephrix"));
    QApplication::setWindowIcon(zephrix::AppIcon());
    // Fusion draws the same on every desktop theme, which the fixed pixel layout of the window
    // depends on.
    QApplication::setStyle(QStringLiteral("Fusion"));

    // Decided before anything of the program exists, so a second copy never starts a timer.
    // One copy per machine: every user's copy works on the same settings store.
    zephrix::SingleInstanceGuard guard(zephrix::SingleInstanceGuard::NameFor(
        title, zephrix::SettingsPaths::ForThisProgram().storeFile()));
    // A false claim means another process holds the name; the value of claim() when listening
    // fails for another reason is described in single_instance.h.
    if (!guard.claim()) {
        // Waits up to 10000 ms, since the running copy may still be starting its listener.
        switch (guard.askRunningCopyToShow(10000)) {
            case zephrix::SingleInstanceGuard::Answer::Shown:
                return 0;
            // Ends with status 1, the only failing exit here: that copy's window cannot be brought
            // to this user's desktop.
            case zephrix::SingleInstanceGuard::Answer::OtherUser:
                std::fprintf(stderr,
                             "Zephrix is already running for another user of this computer; "
                             "only one copy may run.\n");
                return 1;
            // Ends with status 0 even without an answer, since a copy is already running.
            case zephrix::SingleInstanceGuard::Answer::NoAnswer:
                std::fprintf(stderr, "Zephrix is already running, but did not answer.\n");
                return 0;
        }
    }

    zephrix::ZephrixProgram program;
    // The guard stays alive in main's scope until exec returns, so later copies are heard for the
    // whole run.
    QObject::connect(&guard, &zephrix::SingleInstanceGuard::showRequested, &program,
                     [&program] { program.window().showFromTray(); });
    program.start();
    // Timers and socket events started by program.start() only run once the event loop starts
    // here.
    return application.exec();
}
