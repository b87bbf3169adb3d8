// An event loop in virtual time: posted calls, scripted external events and timers run in order
// of their due time, nested waits behave as the real loop's do, and a month passes in a moment.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/event_loop.h"

namespace testsupport {

using Millis = std::chrono::milliseconds;

class SimulatedTimer;

class SimulatedEventLoop : public platform::EventLoop {
public:
    SimulatedEventLoop() = default;
    ~SimulatedEventLoop() override;

    /// Virtual time since the loop was made.
    Millis now() const { return Millis(now_); }
    /// How many waits are running inside each other right now.
    int depth() const { return depth_; }

    void processEvents() override;
    void wait(Millis duration) override;
    void post(std::function<void()> call) override;
    std::unique_ptr<platform::Timer> createTimer() override;

    /// Queues `call` to run `delay` from now (an event from outside: a peer, a click).
    void postAfter(Millis delay, std::function<void()> call);
    /// Runs the loop from the top level for `duration` of virtual time.
    void runFor(Millis duration) { wait(duration); }
    /// Runs until virtual time `when` (no-op when already past).
    void runUntil(Millis when);

private:
    friend class SimulatedTimer;
    struct Key {
        std::int64_t due;
        std::uint64_t seq;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : seq < o.seq; }
    };

    // Runs the earliest item due no later than `limit`; false when there is none.
    bool runNext(std::int64_t limit, std::uint64_t seqLimit);

    std::int64_t now_ = 0;
    std::uint64_t seq_ = 0;
    int depth_ = 0;
    std::map<Key, std::function<void()>> calls_;
    std::vector<SimulatedTimer*> timers_;
};

/// A timer of the simulated loop, with the platform::Timer countdown rules.
class SimulatedTimer : public platform::Timer {
public:
    explicit SimulatedTimer(SimulatedEventLoop& loop);
    ~SimulatedTimer() override;
    void setInterval(std::uint32_t ms) override;
    std::uint32_t interval() const override { return interval_; }
    void setEnabled(bool enabled) override;
    bool enabled() const override { return enabled_; }
    void setOnTimeout(std::function<void()> handler) override { handler_ = std::move(handler); }

    /// How many times it has ticked.
    int ticks() const { return ticks_; }

private:
    friend class SimulatedEventLoop;
    void restart();
    bool armed() const { return enabled_ && interval_ > 0 && !running_; }
    void fire();

    SimulatedEventLoop& loop_;
    std::function<void()> handler_;
    std::uint32_t interval_ = 1000;
    bool enabled_ = false;
    bool running_ = false;
    std::int64_t due_ = 0;
    std::uint64_t seq_ = 0;
    int ticks_ = 0;
};

/// A clock that reads the simulated loop's virtual time, starting at a given local time.
class SimulatedClock : public platform::Clock {
public:
    /// `start` is the local time at virtual time 0; UTC is local minus `utcOffsetMinutes`.
    SimulatedClock(const SimulatedEventLoop& loop, platform::DateTime start,
                   int utcOffsetMinutes = 0);
    platform::DateTime localNow() const override;
    platform::DateTime utcNow() const override;
    /// Moves the wall clock (not the loop) by `delta`, as a clock adjustment or a suspend would.
    void jump(Millis delta) { jump_ += delta.count(); }

private:
    platform::DateTime at(std::int64_t msSinceEpoch) const;
    const SimulatedEventLoop& loop_;
    std::int64_t startMs_;
    int offsetMinutes_;
    std::int64_t jump_ = 0;
};

}  // namespace testsupport
