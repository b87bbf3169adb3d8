// Zephrix put together: the run-time state, the logic units and their three timers, the
// start-up sequence FormCreate and the handlers the window's buttons call. Plain C++: the window
// reaches it through MainView and StartupWindow, so it runs as well against plain fields and a
// simulated event loop.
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

/// The interval of each timer as the window was designed; all start disabled.
inline constexpr std::uint32_t kConnectTimeoutMs = 10000;  // Timer1
inline constexpr std::uint32_t kMinuteTimerDesignMs = 10;  // Timer2, never used as such
inline constexpr std::uint32_t kSlotFinderMs = 60000;      // DelayTimer

class ZephrixApp {
public:
    /// `loop`, `clock`, `socket`, `view`, `window` and `errors` must outlive the app.
    ZephrixApp(MainView& view, StartupWindow& window, platform::ErrorDisplay& errors,
               platform::EventLoop& loop, const platform::Clock& clock, UploadSocket& socket,
               SettingsPaths paths);
    ~ZephrixApp();
    ZephrixApp(const ZephrixApp&) = delete;
    ZephrixApp& operator=(const ZephrixApp&) = delete;

    /// FormCreate, the start-up sequence. The first error ends it: the error display shows it
    /// and the later steps (showing the window, starting the schedule ...) are not taken.
    /// Returns true when every step ran.
    bool formCreate();

    /// "Update Now" (abcButton1Click).
    void abcButton1Click();
    /// "Save Configuration" (Button1Click).
    void button1Click();

    const RuntimeState& state() const { return state_; }
    platform::Timer& timer1() { return *timer1_; }
    platform::Timer& timer2() { return *timer2_; }
    platform::Timer& delayTimer() { return *delayTimer_; }

private:
    void startValues();

    MainView& view_;
    StartupWindow& window_;
    platform::ErrorDisplay& errors_;
    RuntimeState state_;
    platform::GuardedEventLoop loop_;
    std::unique_ptr<platform::Timer> timer1_;
    std::unique_ptr<platform::Timer> timer2_;
    std::unique_ptr<platform::Timer> delayTimer_;
    SettingsPaths paths_;
    SettingsStore settings_;
    UploadController upload_;
    UploadSchedule schedule_;
};

}  // namespace zephrix
