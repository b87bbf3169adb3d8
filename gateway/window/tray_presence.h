// The tray icon and the window's way in and out of it: a left click on the icon shows the window,
// minimising hides it with its taskbar entry, and the icon's hint shows the program's state.
// Where the desktop has no tray the window stays reachable: it is shown instead of hidden, and
// minimising leaves it minimised.
#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

class QWidget;

namespace zephrix {

class TrayPresence : public QObject {
    Q_OBJECT
public:
    /// `trayAvailable` tells whether the desktop has a tray right now.
    TrayPresence(QWidget& window, std::function<bool()> trayAvailable);

    /// The hint, cut as TrayHintText cuts it.
    void setHint(const QString& hint);
    QString hint() const { return icon_.toolTip(); }

    /// Shows the window, restores it from minimised and brings it to the front.
    void showWindow();
    /// After start-up: with no tray to hold it, a window still hidden is shown (minimised when
    /// `minimizedOnStartup`), since nothing else could bring it up.
    void finishStartup(bool minimizedOnStartup);
    bool trayAvailable() const { return trayAvailable_(); }

    QSystemTrayIcon& icon() { return icon_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<bool()> trayAvailable_;
    QSystemTrayIcon icon_;
};

}  // namespace zephrix
