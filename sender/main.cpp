// Tolvane: one window that sends an APRS weather packet on demand, every N minutes, or whenever
// the report file changes.
#include <QApplication>

#include "platform/command_line.h"
#include "platform/credential_protector.h"
#include "platform/message_box_error_display.h"
#include "platform/qt_event_loop.h"
#include "sender/core/defaults.h"
#include "sender/session/qt_client_socket.h"
#include "sender/settings/menu_folder.h"
#include "sender/settings/settings_file.h"
#include "sender/window/app_icon.h"
#include "sender/window/tform1.h"

namespace {

constexpr char kHelp[] =
    "Usage: tolvane [--menu | --help | --version]\n"
    "\n"
    "Sends an APRS weather packet built from a weather report file to an APRS-IS server, directly\n"
    "or through an HTTP proxy: on demand, every N minutes, or whenever the file changes. Its\n"
    "settings are config.txt in the current folder. See tolvane(1).\n"
    "\n"
    "  --menu     keep config.txt in tolvane/ of the user's data folder (as the menu starts it)\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";
constexpr char kVersion[] = "Tolvane " GATEWAY_VERSION_TEXT "\n";

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before anything starts; every other argument is left to the program.
    if (const auto status = platform::AnswerInfoOption(argc, argv, kHelp, kVersion)) {
        return *status;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tolvane::kAppTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zephrix.Tolvane"));
    QApplication::setWindowIcon(tolvane::AppIcon());

    // "--menu", given by the desktop menu entry: config.txt lives in a folder of Tolvane's own
    // (tolvane/ in the user's data folder), not in whatever folder the menu starts programs in.
    // Started from a terminal without it, Tolvane uses the current folder.
    if (QApplication::arguments().contains(QStringLiteral("--menu"))) {
        try {
            tolvane::EnterMenuFolder();
        } catch (const std::exception& e) {
            platform::MessageBoxErrorDisplay(QString::fromUtf8(tolvane::kAppTitle),
                                             tolvane::kTextCoding)
                .showError(platform::ErrorText(e.what()));
            return 1;
        }
    }

    platform::QtEventLoop loop;
    platform::SystemClock clock;
    tolvane::QtClientSocket socket;
    platform::CredentialProtector protector(tolvane::DefaultKeyFile(),
                                            platform::CredentialProtector::KeyAccess::OwnerOnly);
    tolvane::TForm1 window({loop, clock, socket, protector, nullptr, {}, {}});
    window.show();
    return QApplication::exec();
}
