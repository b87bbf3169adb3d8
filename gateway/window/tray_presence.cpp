/*
 * Ties the tray icon to the window: the constructor connects a left click on the icon to
 * showWindow and installs this object as the window's event filter, so that minimising can hide
 * the window. finishStartup runs once start-up is done.
 */
#include "gateway/window/tray_presence.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "gateway/core/view.h"
#include "gateway/window/app_icon.h"

namespace zephrix {

// Being the window's QObject child, this object is deleted along with the window.
TrayPresence::TrayPresence(QWidget& window, std::function<bool()> trayAvailable)
    : QObject(&window), window_(window), trayAvailable_(std::move(trayAvailable)) {
    icon_.setIcon(AppIcon());
    setHint(QString::fromLatin1(kWaitingHint));
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger) {
            showWindow();
        }
    });
    window_.installEventFilter(this);
    icon_.show();
}

void TrayPresence::setHint(const QString& hint) {
    icon_.setToolTip(QString::fromStdString(TrayHintText(hint.toStdString())));
}

void TrayPresence::showWindow() {
    // Only the minimised bit is cleared, so a maximised state survives the restore.
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    window_.show();
    window_.raise();
    window_.activateWindow();
}

void TrayPresence::finishStartup(bool minimizedOnStartup) {
    // A visible window, or one the tray can bring back, needs nothing more.
    if (window_.isVisible() || trayAvailable()) {
        return;
    }
    if (minimizedOnStartup) {
        window_.showMinimized();
    } else {
        showWindow();
    }
}

bool TrayPresence::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::WindowStateChange &&
        window_.isMinimized() && window_.isVisible() && trayAvailable()) {
        // Hiding from inside the state change confuses the window manager; do it right after.
        QTimer::singleShot(0, &window_, [this] {
            // Rechecked because the user may restore the window, or the tray may vanish, before
            // the timer fires.
            if (window_.isMinimized() && trayAvailable()) {
                window_.hide();
            }
        });
    }
    // Events always pass on unchanged; the filter only schedules the hide.
    return QObject::eventFilter(watched, event);
}

}  // namespace zephrix
