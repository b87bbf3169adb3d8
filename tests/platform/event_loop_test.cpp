// The countdown rules and nesting of both event loops. The Qt checks compare the order of ticks
// against a reference timer, never absolute times, so that a slow machine cannot fail them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "platform/qt_event_loop.h"
#include "tests/support/qt_application.h"
#include "tests/support/simulated_event_loop.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Millis;

// Every typed test runs once against the simulated loop and once against the Qt one.
template <typename Loop>
class EventLoopTest : public ::testing::Test {
protected:
    EventLoopTest() { testsupport::QtApplication(); }
    Loop loop;
    std::vector<std::string> log;
};

using Loops = ::testing::Types<testsupport::SimulatedEventLoop, platform::QtEventLoop>;
TYPED_TEST_SUITE(EventLoopTest, Loops);

// Timer A (400 ms) gets its interval set again, or is enabled again, half-way; reference timer B
// (500 ms) starts with it. A restart would push A's tick past B's.
TYPED_TEST(EventLoopTest, SameIntervalOrEnablingAgainKeepsTheCountdown) {
    // Variant 0 sets the same interval again; variant 1 enables the timer again. A is due at 400
    // ms and B at 500 ms. Kept, A ticks first; restarted at 200 ms, A would be due at 600 ms,
    // after B.
    for (int variant = 0; variant < 2; ++variant) {
        this->log.clear();
        auto a = this->loop.createTimer();
        auto b = this->loop.createTimer();
        a->setInterval(400);
        b->setInterval(500);
        a->setOnTimeout([&] { this->log.push_back("A"); });
        b->setOnTimeout([&] { this->log.push_back("B"); });
        a->setEnabled(true);
        b->setEnabled(true);
        this->loop.wait(200ms);
        if (variant == 0) {
            a->setInterval(400);
        } else {
            a->setEnabled(true);
        }
        // Waits in 50 ms steps until two ticks are logged, then compares only their order.
        while (this->log.size() < 2) {
            this->loop.wait(50ms);
        }
        EXPECT_EQ(this->log[0], "A") << "variant " << variant;
        EXPECT_EQ(this->log[1], "B") << "variant " << variant;
    }
}

TYPED_TEST(EventLoopTest, ADifferentIntervalRestartsTheCountdown) {
    auto a = this->loop.createTimer();
    auto b = this->loop.createTimer();
    a->setInterval(300);
    b->setInterval(500);
    a->setOnTimeout([&] { this->log.push_back("A"); });
    b->setOnTimeout([&] { this->log.push_back("B"); });
    a->setEnabled(true);
    b->setEnabled(true);
    this->loop.wait(200ms);
    a->setInterval(400);  // now due at 600, after B's 500
    while (this->log.size() < 2) {
        this->loop.wait(50ms);
    }
    EXPECT_EQ(this->log[0], "B");
    EXPECT_EQ(this->log[1], "A");
}

TYPED_TEST(EventLoopTest, IntervalZeroNeverFiresAndDisabledTimersStayQuiet) {
    auto zero = this->loop.createTimer();
    auto off = this->loop.createTimer();
    auto reference = this->loop.createTimer();
    zero->setInterval(0);
    zero->setEnabled(true);
    off->setInterval(50);
    off->setEnabled(true);
    // Enabled and then disabled before any wait, so it must never tick.
    off->setEnabled(false);
    int ticks = 0;
    zero->setOnTimeout([&] { ++ticks; });
    off->setOnTimeout([&] { ++ticks; });
    int referenceTicks = 0;
    reference->setInterval(100);
    reference->setOnTimeout([&] { ++referenceTicks; });
    reference->setEnabled(true);
    // Three reference ticks span about 300 ms, several of the disabled timer's 50 ms intervals.
    while (referenceTicks < 3) {
        this->loop.wait(50ms);
    }
    EXPECT_EQ(ticks, 0);
}

TYPED_TEST(EventLoopTest, PostedCallsRunLaterAndNestedWaitsEndInnerFirst) {
    bool ran = false;
    this->loop.post([&] { ran = true; });
    // A posted call does not run inside post; it runs when events are processed.
    EXPECT_FALSE(ran);
    this->loop.processEvents();
    EXPECT_TRUE(ran);

    // An outer 100 ms wait whose event starts an inner 300 ms wait ends only after the inner one.
    this->loop.post([&] {
        this->log.push_back("inner start");
        this->loop.wait(300ms);
        this->log.push_back("inner end");
    });
    // The posted call runs inside this wait and opens its own 300 ms wait, which must end before
    // this one returns.
    this->loop.wait(100ms);
    this->log.push_back("outer end");
    EXPECT_EQ(this->log, (std::vector<std::string>{"inner start", "inner end", "outer end"}));
}

TYPED_TEST(EventLoopTest, ATimerDoesNotReenterItsOwnHandler) {
    auto a = this->loop.createTimer();
    a->setInterval(50);
    int depth = 0;
    int maxDepth = 0;
    int ticks = 0;
    a->setOnTimeout([&] {
        ++depth;
        ++ticks;
        maxDepth = std::max(maxDepth, depth);
        if (ticks == 1) {
            // About four intervals pass during this wait; if the timer re-entered its handler,
            // depth would reach 2.
            this->loop.wait(200ms);  // several intervals pass inside the handler
        }
        --depth;
    });
    a->setEnabled(true);
    while (ticks < 3) {
        this->loop.wait(50ms);
    }
    EXPECT_EQ(maxDepth, 1);
}

TEST(SimulatedEventLoop, RunsAMonthOfMinuteTicksExactly) {
    testsupport::SimulatedEventLoop loop;
    auto t = loop.createTimer();
    t->setInterval(60000);
    int ticks = 0;
    t->setOnTimeout([&] { ++ticks; });
    t->setEnabled(true);
    // Thirty days at one tick per 60,000 ms is 43,200 ticks, and virtual time ends exactly at the
    // span run.
    loop.runFor(Millis(30LL * 24 * 3600 * 1000));
    EXPECT_EQ(ticks, 30 * 24 * 60);
    EXPECT_EQ(loop.now(), Millis(30LL * 24 * 3600 * 1000));
}

TEST(SimulatedEventLoop, ClockFollowsVirtualTime) {
    testsupport::SimulatedEventLoop loop;
    testsupport::SimulatedClock clock(loop, {2026, 12, 31, 23, 59, 30, 0}, 60);
    // Starting at 23:59:30 local, 45 seconds later it is 00:00:15 local in the new year, while the
    // UTC hour reads 23.
    loop.runFor(45s);
    const auto local = clock.localNow();
    EXPECT_EQ(local.year, 2027);
    EXPECT_EQ(local.minute, 0);
    EXPECT_EQ(local.second, 15);
    EXPECT_EQ(clock.utcNow().hour, 23);
}

TEST(QtTimer, IntervalsBeyondQtTimerRangeAreKept) {
    testsupport::QtApplication();
    platform::QtTimer t;
    // QTimer takes its interval as an int, so 4,294,920,000 ms is beyond its range; QtTimer must
    // still report the value it was given and stay enabled.
    t.setInterval(4294920000u);  // 71582 minutes
    t.setEnabled(true);
    EXPECT_EQ(t.interval(), 4294920000u);
    EXPECT_TRUE(t.enabled());
}

}  // namespace
