#include "gateway/window/zephrix_program.h"

#include <QApplication>
#include <QSessionManager>
#include <QSystemTrayIcon>

#include "gateway/window/tray_presence.h"

namespace zephrix {

ZephrixProgram::ZephrixProgram()
    : form_(std::make_unique<TForm1>(errors_, &QSystemTrayIcon::isSystemTrayAvailable)) {
    app_ = std::make_unique<ZephrixApp>(*form_, *form_, errors_, loop_, clock_, socket_,
                                        SettingsPaths::ForThisProgram());
    form_->setApp(app_.get());

    // Closing the window ends the program; nothing is saved. A message box closed while the
    // window hides in the tray must not end it, so the last-window rule is off.
    QApplication::setQuitOnLastWindowClosed(false);
    connect(form_.get(), &TForm1::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
#ifndef QT_NO_SESSIONMANAGER
    // Nothing to save at logoff, and the autostart entry, not the session, starts the program
    // again; the session manager then ends the program like every other.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [](QSessionManager& manager) {
        manager.setRestartHint(QSessionManager::RestartNever);
    });
#endif
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { form_->tray().icon().hide(); });
}

ZephrixProgram::~ZephrixProgram() {
    form_->setApp(nullptr);
}

void ZephrixProgram::start() {
    app_->start();
    form_->tray().finishStartup(form_->minimized());
}

}  // namespace zephrix
