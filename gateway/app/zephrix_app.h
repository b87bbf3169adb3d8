// Zephrix put together: the run-time state, the logic units and their three timers, the
// start-up sequence and what the window's buttons do. Plain C++: the window reaches it through
// MainView and StartupWindow, so it runs as well against plain fields and a simulated event loop.
#pragma once

#include <memory>

#include "gateway/core/state.h"
#include "gateway/core/view.h"
#include "gateway/settings/settings_store.h"
#include "gateway/upload/upload_controller.h"
#include "gateway/upload/upload_schedule.h"
#include "gateway/upload/upload_socket.h"
#include "platform/error_display.h"
#include "platform/error_routing.h"
#include "platform/event_loop.h"

namespace zephrix {

/// What the start-up sequence does to the window beyond reading and writing its controls.
class StartupWindow {
public:
    virtual ~StartupWindow() = default;
    /// Shows the window as a click on the tray icon shows it.
    virtual void showFromTray() = 0;
    /// AutoServerClick: gives the server boxes the look that AutoServer asks for.
    virtual void autoServerClick() = 0;
};

class ZephrixApp {
public:
    /// `loop`, `clock`, `socket`, `view`, `window` and `errors` must outlive the app.
    ZephrixApp(MainView& view, StartupWindow& window, platform::ErrorDisplay& errors,
               platform::EventLoop& loop, const platform::Clock& clock, UploadSocket& socket,
               SettingsPaths paths);
    ~ZephrixApp();
    ZephrixApp(const ZephrixApp&) = delete;
    ZephrixApp& operator=(const ZephrixApp&) = delete;

    /// The start-up sequence (the window's FormCreate). The first error ends it: the error
    /// display shows it and the later steps (showing the window, starting the schedule ...) are
    /// not taken. Returns true when every step ran.
    bool start();

    /// "Update Now" (the window's abcButton1Click); errors go to the error display.
    void updateNow();
    /// "Save Configuration" (the window's Button1Click); errors go to the error display.
    void saveSettings();

    const RuntimeState& state() const { return state_; }
    /// The three timers, each set up and started by the unit it belongs to.
    platform::Timer& connectTimeout() { return *connectTimeout_; }  // Timer1
    platform::Timer& minuteTimer() { return *minuteTimer_; }        // Timer2
    platform::Timer& slotFinder() { return *slotFinder_; }          // DelayTimer

private:
    void loadStartValues();

    MainView& view_;
    StartupWindow& window_;
    platform::ErrorDisplay& errors_;
    RuntimeState state_;
    platform::GuardedEventLoop loop_;
    std::unique_ptr<platform::Timer> connectTimeout_;
    std::unique_ptr<platform::Timer> minuteTimer_;
    std::unique_ptr<platform::Timer> slotFinder_;
    SettingsPaths paths_;
    SettingsStore settings_;
    UploadController upload_;
    UploadSchedule schedule_;
};

}  // namespace zephrix
