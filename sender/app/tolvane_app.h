// What Tolvane does, without its widgets: the settings at start-up and close, the show-time
// focus, and the three ways a send starts (on demand, every N minutes, and when the report file
// has changed). Each public operation shows its own errors, as the message loop would; the window
// calls them from its events.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/credential_protector.h"
#include "platform/error_display.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "sender/core/sender_view.h"
#include "sender/session/client_socket.h"
#include "sender/session/sender_session.h"

namespace tolvane {

/// The repeat timer's interval for a whole number of minutes. Up to the largest count of minutes
/// whose milliseconds fit 32 bits (71582) it is exactly minutes times 60000. Zero and negative
/// counts give 0, which never fires; a larger count gives the longest interval there is (about
/// 49.7 days) rather than a wrapped-around short one.
std::uint32_t MinutesToInterval(int minutes);

/// One look at a file: its write time and size, nullopt when there is no regular file at the path.
using FileLook = std::function<std::optional<platform::FileStamp>(const std::string& path)>;

class TolvaneApp {
public:
    struct Services {
        platform::EventLoop& loop;
        const platform::Clock& clock;
        ClientSocket& socket;
        platform::ErrorDisplay& errors;
        const platform::CredentialProtector& protector;
        /// How the report watch looks at the report file.
        FileLook lookAtFile = platform::LookAtFile;
    };

    /// Makes the timers: the repeat timer stopped, the watch running every second from now on.
    TolvaneApp(SenderView& view, Services services);

    /// Loads "config.txt" from the current folder, then takes the report's last-write time.
    /// (TForm1::FormCreate)
    void loadSettings();
    /// Focus on "Send" and the show-time timer rule. (TForm1::FormShow)
    void onShown();
    /// Saves "config.txt"; false when the save failed and the window must stay open.
    /// (TForm1::FormClose)
    bool saveSettings();

    /// Reads the report's first two lines into the labels. ("Update")
    void readReport();
    /// Sends the report now. ("Send")
    void send();
    /// The change rule of the repeat timer, on every change of the minutes text or of the tick
    /// of "Send every".
    void applyTimerRule();

    /// Sends every N minutes while "Send every" is ticked (Timer1).
    const platform::Timer& repeatTimer() const { return *repeatTimer_; }
    /// The report's last-write time as the watch last saw it (ns); 0 before it saw any.
    std::int64_t lastReportWriteTime() const { return lastReportWriteTime_; }
    /// How many times the watch has looked at the report file.
    int watchTicks() const { return watchTicks_; }

private:
    // Runs a change handler. While the settings load, an error stops the load (it is raised again
    // after the control has been set); at any other time it is shown.
    void runChangeHandler(const std::function<void()>& handler);
    void timerRule();
    void restartRepeatTimer();
    // The repeat timer's tick sends (Timer1Timer).
    void onRepeatTick();
    // The watch's tick sends once the report has changed and held still (Timer2Timer).
    void onWatchTick();

    SenderView& view_;
    Services services_;
    SenderSession session_;
    std::unique_ptr<platform::Timer> repeatTimer_;
    // Looks at the report file every second (Timer2).
    std::unique_ptr<platform::Timer> watchTimer_;
    std::int64_t lastReportWriteTime_ = 0;
    std::optional<platform::FileStamp>
        changing_;  // a change seen at the last tick, not yet settled
    int watchTicks_ = 0;
    bool loading_ = false;
    std::exception_ptr loadError_;
};

}  // namespace tolvane
