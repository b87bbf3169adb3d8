// The tray icon's hold on the window: a left click shows it, minimising hides it while a tray
// can take it, and without a tray the window is never left where no one can reach it.
#include <gtest/gtest.h>

#include <QWidget>

#include "gateway/window/tray_presence.h"
#include "tests/gateway/window/window_test_support.h"

namespace {

class Tray : public ::testing::Test {
protected:
    Tray() { window.resize(200, 100); }
    QApplication& app = windowtest::App();  // before any widget
    bool available = true;
    QWidget window;
    zephrix::TrayPresence tray{window, [this] { return available; }};
};

TEST_F(Tray, TheHintStartsWaitingAndKeepsItsFirst63Characters) {
    EXPECT_EQ(tray.hint(), QStringLiteral("Waiting"));
    const QString host = QStringLiteral("Trying server : ") + QString(60, QLatin1Char('h'));
    tray.setHint(host);
    EXPECT_EQ(tray.hint(), host.left(63));
    tray.setHint(QStringLiteral("Waiting"));
    EXPECT_EQ(tray.hint(), QStringLiteral("Waiting"));
    // Characters, not bytes: a host of two-byte letters keeps 63 of them, none cut in half.
    const QString letters = QStringLiteral("Trying server : ") + QString(60, QChar(0xE9));
    tray.setHint(letters);
    EXPECT_EQ(tray.hint(), letters.left(63));
}

TEST_F(Tray, ALeftClickShowsAndRestoresTheWindowOtherClicksDoNothingMore) {
    emit tray.icon().activated(QSystemTrayIcon::Context);
    emit tray.icon().activated(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(window.isVisible());
    emit tray.icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(Tray, MinimisingHidesTheWindowWhileATrayHoldsIt) {
    tray.showWindow();
    window.showMinimized();
    EXPECT_TRUE(windowtest::WaitUntil([&] { return !window.isVisible(); }));

    emit tray.icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(Tray, WithoutATrayMinimisingLeavesTheWindowMinimised) {
    available = false;
    tray.showWindow();
    window.showMinimized();
    windowtest::WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
}

TEST_F(Tray, AfterStartUpAHiddenWindowIsShownOnlyWhenNoTrayHoldsIt) {
    struct Case {
        bool trayAvailable;
        bool minimizedOnStartup;
        bool visible;
        bool minimized;
    } cases[] = {
        {true, false, false, false},
        {true, true, false, false},
        {false, false, true, false},
        {false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.trayAvailable) + std::to_string(c.minimizedOnStartup));
        window.hide();
        window.setWindowState(Qt::WindowNoState);
        available = c.trayAvailable;
        tray.finishStartup(c.minimizedOnStartup);
        EXPECT_EQ(window.isVisible(), c.visible);
        EXPECT_EQ(window.isMinimized(), c.minimized);
    }
    // A window start-up already showed stays as it is.
    window.hide();
    available = false;
    tray.showWindow();
    tray.finishStartup(true);
    EXPECT_FALSE(window.isMinimized());
}

}  // namespace
