// The upload schedule: a slot finder that waits for a minute ending in the callsign's digit, and
// a minute counter that starts a run every Interval minutes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gateway/core/state.h"
#include "gateway/core/view.h"
#include "platform/event_loop.h"

namespace zephrix {

/// The digit a slot minute ends in, from the callsign as the box holds it.
int SlotDigitOf(const std::string& callsign);

class UploadSchedule {
public:
    /// `delayTimer` (60000 ms) and `minuteTimer` (Timer2) are wired to the handlers here.
    /// `updateNow` is "Update Now".
    UploadSchedule(RuntimeState& state, MainView& view, const platform::Clock& clock,
                   platform::Timer& delayTimer, platform::Timer& minuteTimer,
                   std::function<void()> updateNow);

    /// The Interval value as the schedule reads it: the box's whole number, 10 when it holds none.
    int intervalValue() const;

    /// Start-up: raise Interval to 10 when below, take SlotDigit, set MinuteCounter to Interval,
    /// enable the slot finder.
    void start();
    /// After "Save Configuration": stop the minute counter, take SlotDigit again, enable the slot
    /// finder (a running countdown is not restarted).
    void restart();

    void delayTimerTimer();    // DelayTimerTimer
    void threadTimer1Timer();  // ThreadTimer1Timer

private:
    void enableSlotFinder();

    RuntimeState& state_;
    MainView& view_;
    const platform::Clock& clock_;
    platform::Timer& delayTimer_;
    platform::Timer& minuteTimer_;
    std::function<void()> updateNow_;
    /// Local wall-clock time, in ms, of the slot finder's last look at the clock (or of its
    /// enabling): a tick that finds a whole minute between shows the finder lost its rhythm.
    std::int64_t lastSampleMs_ = 0;
};

}  // namespace zephrix
