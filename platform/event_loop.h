// The event model the programs' logic runs on: one thread, handlers that may run nested inside
// each other wherever pending events are processed, timers with the countdown rules the logic was
// written against, and a clock. Real (Qt) and simulated (virtual time) implementations exist.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

/// A periodic timer. Changing the interval of an enabled timer to a *different* value restarts
/// its countdown; setting the same interval, or enabling an enabled timer, does not. Interval 0
/// never fires. A timer does not fire again while its own handler is still running.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void setInterval(std::uint32_t ms) = 0;
    virtual std::uint32_t interval() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool enabled() const = 0;
    /// The handler that runs at each tick.
    virtual void setOnTimeout(std::function<void()> handler) = 0;
};

/// The one event queue of the program.
class EventLoop {
public:
    virtual ~EventLoop() = default;
    /// Runs every event already pending (timers due, socket events, posted calls), then returns.
    virtual void processEvents() = 0;
    /// Returns after `duration`, running events as they come meanwhile. Waits nest: an outer
    /// wait that ends while an inner one runs returns once the inner one has returned.
    virtual void wait(std::chrono::milliseconds duration) = 0;
    /// Queues `call` to run later from the event queue, never inside this call.
    virtual void post(std::function<void()> call) = 0;
    /// A new disabled timer with interval 1000 ms, driven by this loop.
    virtual std::unique_ptr<Timer> createTimer() = 0;
};

/// A calendar date and time of day.
struct DateTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

/// Wall-clock time: local for time-of-day decisions, UTC for time stamps.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime localNow() const = 0;
    virtual DateTime utcNow() const = 0;
};

/// The machine's clock.
class SystemClock : public Clock {
public:
    DateTime localNow() const override;
    DateTime utcNow() const override;
};

}  // namespace platform
