// What Tolvane's window does, without its widgets: the settings at creation and close, the
// show-time focus, and the three ways a send starts (the "Send" button, Timer1 every N minutes,
// Timer2 watching the report file). Each public handler shows its own errors, as the message loop
// would; the window calls them from its events.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "platform/credential_protector.h"
#include "platform/error_display.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "sender/core/sender_view.h"
#include "sender/session/client_socket.h"
#include "sender/session/sender_session.h"

namespace tolvane {

/// Timer1's interval for a whole number of minutes. Up to the largest count of minutes whose
/// milliseconds fit 32 bits (71582) it is exactly minutes times 60000. Zero and negative counts
/// give 0, which never fires; a larger count gives the longest interval there is (about 49.7
/// days) rather than a wrapped-around short one.
std::uint32_t MinutesToInterval(int minutes);

class SenderForm {
public:
    struct Services {
        platform::EventLoop& loop;
        const platform::Clock& clock;
        ClientSocket& socket;
        platform::ErrorDisplay& errors;
        const platform::CredentialProtector& protector;
    };

    /// Makes the timers: Timer1 stopped, Timer2 running every second from now on.
    SenderForm(SenderView& view, Services services);

    /// Loads "config.txt" from the current folder, then takes the report's last-write time.
    void FormCreate();
    /// Focus on "Send" and the show-time timer rule.
    void FormShow();
    /// Saves "config.txt"; false when the save failed and the window must stay open.
    bool FormClose();

    void ButtonWXUpdateClick();
    void ButtonSendClick();
    void CheckBoxSendEveryClick();
    /// The timer rule, on every change of the minutes text.
    void EditMinChange();

    const platform::Timer& timer1() const { return *timer1_; }
    const platform::Timer& timer2() const { return *timer2_; }
    /// The report's last-write time as the watch last saw it (ns); 0 before it saw any.
    std::int64_t lastReportWriteTime() const { return lastReportWriteTime_; }
    /// How many times the watch has looked at the report file.
    int watchTicks() const { return watchTicks_; }

private:
    // Runs a change handler. While the settings load, an error stops the load (it is raised again
    // after the control has been set); at any other time it is shown.
    void runChangeHandler(const std::function<void()>& handler);
    void timerRule();
    void restartTimer1();
    void Timer1Timer();
    void Timer2Timer();

    SenderView& view_;
    Services services_;
    SenderSession session_;
    std::unique_ptr<platform::Timer> timer1_;
    std::unique_ptr<platform::Timer> timer2_;
    std::int64_t lastReportWriteTime_ = 0;
    std::optional<platform::FileStamp>
        changing_;  // a change seen at the last tick, not yet settled
    int watchTicks_ = 0;
    bool loading_ = false;
    std::exception_ptr loadError_;
};

}  // namespace tolvane
