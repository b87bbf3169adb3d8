// Tolvane: one window that sends an APRS weather packet on demand, every N minutes, or whenever
// the report file changes.
#include <QApplication>

#include "platform/credential_protector.h"
#include "platform/qt_event_loop.h"
#include "sender/core/defaults.h"
#include "sender/session/qt_client_socket.h"
#include "sender/settings/settings_file.h"
#include "sender/window/tform1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tolvane::kAppTitle));

    platform::QtEventLoop loop;
    platform::SystemClock clock;
    tolvane::QtClientSocket socket;
    platform::CredentialProtector protector(tolvane::DefaultKeyFile(),
                                            platform::CredentialProtector::KeyAccess::OwnerOnly);
    tolvane::TForm1 window({loop, clock, socket, protector, nullptr, {}});
    window.show();
    return QApplication::exec();
}
