/*
 * Runs queued calls and armed timers in order of a (due time, sequence) key, in virtual
 * milliseconds. Time advances only to the next item run or to the end of a wait. Timers add
 * themselves to the loop when made and remove themselves when destroyed. The loop scans them at
 * each step instead of queuing them, so a changed interval or a disabled timer takes effect at
 * once. The clock derives wall time from loop time plus its start and any jumps.
 */
#include "tests/support/simulated_event_loop.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace testsupport {

SimulatedEventLoop::~SimulatedEventLoop() {
    for (SimulatedTimer* t : timers_) {
        t->enabled_ = false;
    }
}

void SimulatedEventLoop::post(std::function<void()> call) {
    calls_.emplace(Key{now_, ++seq_}, std::move(call));
}

void SimulatedEventLoop::postAfter(Millis delay, std::function<void()> call) {
    // A negative delay is clamped to run now.
    calls_.emplace(Key{now_ + std::max<std::int64_t>(0, delay.count()), ++seq_}, std::move(call));
}

std::unique_ptr<platform::Timer> SimulatedEventLoop::createTimer() {
    return std::make_unique<SimulatedTimer>(*this);
}

bool SimulatedEventLoop::runNext(std::int64_t limit, std::uint64_t seqLimit) {
    // The earliest of the queued calls and the armed timers; equal times go by sequence.
    Key best{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::uint64_t>::max()};
    SimulatedTimer* timer = nullptr;
    if (!calls_.empty()) {
        best = calls_.begin()->first;
    }
    for (SimulatedTimer* t : timers_) {
        if (t->armed()) {
            // A timer that is overdue, for example after a nested wait moved time past it,
            // competes as due now and keeps its sequence for tie-breaking.
            const Key k{std::max(t->due_, now_), t->seq_};
            if (k < best) {
                best = k;
                timer = t;
            }
        }
    }
    // seqLimit excludes items queued, and timers restarted, after processEvents began, because
    // each of those takes a higher sequence.
    if (best.due > limit || best.seq > seqLimit) {
        return false;
    }
    // Time never moves backwards, even for an overdue timer.
    now_ = std::max(now_, best.due);
    if (timer) {
        timer->fire();
    } else {
        // Extracted before the call, so the call can post new items or nest another run without
        // invalidating the entry.
        auto node = calls_.extract(calls_.begin());
        node.mapped()();
    }
    return true;
}

void SimulatedEventLoop::processEvents() {
    // What is pending now; events queued while these run wait for the next call.
    const std::uint64_t seqLimit = seq_;
    while (runNext(now_, seqLimit)) {
    }
}

void SimulatedEventLoop::wait(Millis duration) {
    if (duration.count() <= 0) {
        processEvents();
        return;
    }
    const std::int64_t target = now_ + duration.count();
    // depth_ counts the waits that are nested inside each other.
    ++depth_;
    while (now_ < target) {
        if (!runNext(target, std::numeric_limits<std::uint64_t>::max())) {
            // When nothing is due by target, time jumps straight to it. For example, wait(100) at
            // 0 with a call due at 30 runs the call at 30 and then sets now to 100.
            now_ = target;
        }
    }
    --depth_;
}

void SimulatedEventLoop::runUntil(Millis when) {
    if (when.count() > now_) {
        wait(Millis(when.count() - now_));
    }
}

SimulatedTimer::SimulatedTimer(SimulatedEventLoop& loop) : loop_(loop) {
    loop_.timers_.push_back(this);
}

SimulatedTimer::~SimulatedTimer() {
    auto& timers = loop_.timers_;
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void SimulatedTimer::setInterval(std::uint32_t ms) {
    if (ms == interval_) {
        return;
    }
    interval_ = ms;
    if (enabled_) {
        restart();
    }
}

void SimulatedTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (enabled_) {
        restart();
    }
}

void SimulatedTimer::restart() {
    due_ = loop_.now_ + interval_;
    // A fresh sequence orders the timer after everything queued before the restart at the same due
    // time.
    seq_ = ++loop_.seq_;
}

void SimulatedTimer::fire() {
    // Keeps the rhythm of the first tick, as the real timer does; a tick that fell far behind
    // (a long nested handler) starts the rhythm anew.
    due_ += interval_;
    // For example, with interval 100 and due 100, firing at 350 gives due 200, which is not after
    // 350, so the next tick is set for 450.
    if (due_ <= loop_.now_) {
        due_ = loop_.now_ + interval_;
    }
    seq_ = ++loop_.seq_;
    ++ticks_;
    // While the handler runs, armed() is false, so a nested wait inside the handler cannot fire
    // this timer again.
    running_ = true;
    if (handler_) {
        handler_();
    }
    running_ = false;
}

SimulatedClock::SimulatedClock(const SimulatedEventLoop& loop, platform::DateTime start,
                               int utcOffsetMinutes)
    : loop_(loop), offsetMinutes_(utcOffsetMinutes) {
    std::tm tm{};
    tm.tm_year = start.year - 1900;
    tm.tm_mon = start.month - 1;
    tm.tm_mday = start.day;
    tm.tm_hour = start.hour;
    tm.tm_min = start.minute;
    tm.tm_sec = start.second;
    // timegm reads the fields as UTC, so startMs_ is the local start taken as if it were UTC; the
    // offset is applied only in utcNow.
    startMs_ = static_cast<std::int64_t>(::timegm(&tm)) * 1000 + start.millisecond;
}

platform::DateTime SimulatedClock::at(std::int64_t ms) const {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    return platform::DateTime{
        tm.tm_year + 1900,          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
        static_cast<int>(ms % 1000)};
}

platform::DateTime SimulatedClock::localNow() const {
    return at(startMs_ + loop_.now().count() + jump_);
}

platform::DateTime SimulatedClock::utcNow() const {
    // For example, an offset of 60 with a local time of 12:00 gives a UTC time of 11:00.
    return at(startMs_ + loop_.now().count() + jump_ - std::int64_t{offsetMinutes_} * 60000);
}

}  // namespace testsupport
