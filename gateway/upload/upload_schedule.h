// The upload schedule: a slot finder that waits for a minute ending in the callsign's digit, and
// a minute counter that starts a run every Interval minutes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gateway/core/state.h"
#include "gateway/core/station_settings.h"
#include "gateway/core/view.h"
#include "platform/event_loop.h"

namespace zephrix {

/// The digit a slot minute ends in, from the callsign as the box holds it.
int SlotDigitOf(const std::string& callsign);

class UploadSchedule {
public:
    /// The slot finder (the window's DelayTimer) and the minute counter's timer (Timer2) are
    /// wired to the handlers here. `updateNow` is "Update Now".
    UploadSchedule(RuntimeState& state, MainView& view, const platform::Clock& clock,
                   platform::Timer& slotFinder, platform::Timer& minuteTimer,
                   std::function<void()> updateNow);

    /// The slot finder's interval: it looks at the clock once a minute.
    static constexpr std::uint32_t kSlotFinderMs = 60000;
    /// The minute counter's interval as the window was designed; the slot finder always sets
    /// its own before enabling it, so this value never times a tick.
    static constexpr std::uint32_t kMinuteTimerDesignMs = 10;

    /// Start-up: raise Interval to 10 when below, take SlotDigit, set MinuteCounter to Interval,
    /// enable the slot finder.
    void start();
    /// After "Save Configuration": stop the minute counter, take SlotDigit again, enable the slot
    /// finder (a running countdown is not restarted).
    void restart();

    /// The slot finder's tick (DelayTimerTimer): starts the minute counter in a slot minute.
    void onSlotFinderTick();
    /// The minute counter's tick (ThreadTimer1Timer): a run every Interval minutes.
    void onMinuteTick();

private:
    void enableSlotFinder();

    RuntimeState& state_;
    MainView& view_;
    const platform::Clock& clock_;
    platform::Timer& slotFinder_;
    platform::Timer& minuteTimer_;
    std::function<void()> updateNow_;
    /// Local wall-clock time, in ms, of the slot finder's last look at the clock (or of its
    /// enabling): a tick that finds a whole minute between shows the finder lost its rhythm.
    std::int64_t lastSampleMs_ = 0;
};

}  // namespace zephrix
