// The upload schedule in virtual time: the slot finder, the minute counter and its catch-up, the
// restart after saving, and the finder's re-timing when ticks lose the minute's rhythm. A last
// group runs the real Qt timers for a couple of seconds.
#include "gateway/upload/upload_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/qt_event_loop.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/qt_application.h"
#include "tests/support/simulated_event_loop.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using platform::DateTime;
using testsupport::FakeMainView;
using testsupport::Millis;
using testsupport::SimulatedClock;
using testsupport::SimulatedEventLoop;
using testsupport::SimulatedTimer;
using zephrix::RuntimeState;
using zephrix::SlotDigitOf;
using zephrix::UploadSchedule;

constexpr DateTime kStart{2024, 3, 14, 9, 21, 40, 0};

std::string Stamp(const DateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second,
                  t.millisecond);
    return text;
}

DateTime At(int hour, int minute, int second, int millisecond = 0) {
    return DateTime{kStart.year, kStart.month, kStart.day, hour, minute, second, millisecond};
}

// A timer whose ticks reach their handler late, as when the thread is busy when they fall due.
// The countdown underneath keeps its rhythm, as the real timer's does; ticks that fall due while
// a late one is still on its way are merged into it.
class LaggingTimer : public platform::Timer {
public:
    LaggingTimer(SimulatedEventLoop& loop, std::function<Millis(int tick)> lag)
        : loop_(loop), inner_(loop), lag_(std::move(lag)) {
        inner_.setOnTimeout([this] { onInnerTick(); });
    }
    void setInterval(std::uint32_t ms) override {
        if (ms != inner_.interval()) {
            ++generation_;
        }
        inner_.setInterval(ms);
    }
    std::uint32_t interval() const override { return inner_.interval(); }
    void setEnabled(bool enabled) override {
        if (enabled != inner_.enabled()) {
            ++generation_;
        }
        inner_.setEnabled(enabled);
    }
    bool enabled() const override { return inner_.enabled(); }
    void setOnTimeout(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    void onInnerTick() {
        if (pending_) {
            return;
        }
        const Millis lag = lag_(++ticks_);
        if (lag.count() <= 0) {
            handler_();
            return;
        }
        pending_ = true;
        const int generation = generation_;
        loop_.postAfter(lag, [this, generation] {
            pending_ = false;
            if (generation == generation_ && handler_) {
                handler_();
            }
        });
    }

    SimulatedEventLoop& loop_;
    SimulatedTimer inner_;
    std::function<Millis(int)> lag_;
    std::function<void()> handler_;
    int ticks_ = 0;
    int generation_ = 0;
    bool pending_ = false;
};

// The schedule on the simulated loop, with a window of plain fields. "Update Now" records the run
// (and does whatever a test adds); every tick and run is written to a timeline.
struct Rig {
    explicit Rig(
        DateTime start = kStart, std::string callsign = "CW1234", std::string interval = "10",
        std::function<Millis(int)> delayTimerLag = [](int) { return Millis(0); })
        : clock(loop, start), delayTimer(loop, std::move(delayTimerLag)) {
        view.callsignText = std::move(callsign);
        view.interval = std::move(interval);
        delayTimer.setOnTimeout([this] {
            const DateTime now = clock.localNow();
            schedule.onSlotFinderTick();
            char what[48];
            std::snprintf(what, sizeof what, "DelayTimer tick, minute %d", now.minute);
            const std::string effect = delayTimer.enabled() ? "none"
                                       : timer2.enabled()
                                           ? "slot found: DelayTimer off, Timer2 on at " +
                                                 std::to_string(timer2.interval()) + " ms"
                                           : "DelayTimer off";
            record(what, std::to_string(state.minuteCounter), effect);
            if (!timer2.enabled()) {
                return;
            }
            armedAt.push_back(now);
        });
        timer2.setOnTimeout([this] {
            const int before = state.minuteCounter;
            const std::size_t runsBefore = runs.size();
            schedule.onMinuteTick();
            if (runs.size() == runsBefore) {
                record("Timer2 tick", std::to_string(state.minuteCounter), "none");
            } else {
                // The run's own line was written by "Update Now"; put the tick's counter on it.
                timeline[runLine] = Stamp(runs.back()) + " | Timer2 tick | " +
                                    std::to_string(before + 1) + ", then 0 | " + timeline[runLine];
            }
        });
    }

    void start() {
        schedule.start();
        record("start-up", std::to_string(state.minuteCounter),
               delayTimer.enabled() ? "DelayTimer on" : "DelayTimer off");
    }
    void save() {
        schedule.restart();
        record("Save Configuration", std::to_string(state.minuteCounter),
               std::string("Timer2 ") + (timer2.enabled() ? "on" : "off") + ", SlotDigit " +
                   std::to_string(state.slotDigit) + ", DelayTimer " +
                   (delayTimer.enabled() ? "on" : "off"));
    }
    void runUntilWall(const DateTime& t) {
        const DateTime now = clock.localNow();
        const auto ms = [](const DateTime& d) {
            return ((d.hour * 60LL + d.minute) * 60 + d.second) * 1000 + d.millisecond;
        };
        loop.runFor(Millis(ms(t) - ms(now)));
    }
    void runUntilRuns(std::size_t count, Millis limit) {
        const Millis end = loop.now() + limit;
        while (runs.size() < count && loop.now() < end) {
            loop.runFor(1s);
        }
    }

    void record(const std::string& what, const std::string& counter, const std::string& effect) {
        timeline.push_back(Stamp(clock.localNow()) + " | " + what + " | " + counter + " | " +
                           effect);
    }

    void updateNow() {
        runs.push_back(clock.localNow());
        runTimes.push_back(loop.now());
        runLine = timeline.size();
        timeline.push_back("Timer2 at " + std::to_string(timer2.interval()) + " ms, ServerIndex " +
                           std::to_string(state.serverIndex) + ", Update Now");
        if (onUpdateNow) {
            onUpdateNow();
        }
    }

    SimulatedEventLoop loop;
    SimulatedClock clock;
    FakeMainView view;
    RuntimeState state;
    LaggingTimer delayTimer;
    SimulatedTimer timer2{loop};
    std::vector<std::string> timeline;
    std::vector<DateTime> runs;     // wall time of every "Update Now" from the schedule
    std::vector<Millis> runTimes;   // the same in virtual time
    std::vector<DateTime> armedAt;  // wall time at which the finder armed Timer2
    std::size_t runLine = 0;
    std::function<void()> onUpdateNow;
    UploadSchedule schedule{state, view, clock, delayTimer, timer2, [this] { updateNow(); }};
};

TEST(SlotDigit, ComesFromTheLastCharacterAsTheBoxHoldsIt) {
    struct Case {
        std::string callsign;
        int digit;
    };
    const std::vector<Case> cases = {
        {"", 1},        {"CW1234", 4}, {"N0CALL-0", 0}, {"G4ABC", 7},  // C is 67
        {"A", 5},       {"Z", 0},      {"ab", 8},       {"X-", 5},     // '-' is 45
        {"KB1XYZ ", 2},                              // a trailing blank (32) is not trimmed away
        {" ", 2},       {"\xC9", 1},   {"\xFF", 5},  // 8-bit codes 201 and 255
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlotDigitOf(c.callsign), c.digit) << "'" << c.callsign << "'";
    }
}

TEST(UploadSchedule, IntervalIsTheBoxTextAsItStandsOrTenWhenNoWholeNumber) {
    Rig rig;
    const std::vector<std::pair<std::string, int>> cases = {
        {"10", 10}, {"999", 999}, {" 15", 15}, {"0", 0},    {"5", 5},
        {"-3", -3}, {"", 10},     {"abc", 10}, {"12a", 10}, {"1.5", 10}};
    for (const auto& [text, value] : cases) {
        rig.view.interval = text;
        EXPECT_EQ(zephrix::IntervalMinutes(rig.view.interval), value) << "'" << text << "'";
    }
}

// The worked course of a morning, row by row: start at 09:21:40 with CW1234 and Interval 10,
// "Save Configuration" at 09:37:00.
TEST(UploadSchedule, FollowsTheWorkedTimelineRowByRow) {
    Rig rig;
    rig.start();
    rig.runUntilWall(At(9, 37, 0));
    rig.save();
    rig.runUntilWall(At(9, 54, 30));

    std::vector<std::string> expected = {
        "09:21:40.000 | start-up | 10 | DelayTimer on",
        "09:22:40.000 | DelayTimer tick, minute 22 | 10 | none",
        "09:23:40.000 | DelayTimer tick, minute 23 | 10 | none",
        "09:24:40.000 | DelayTimer tick, minute 24 | 10 | slot found: DelayTimer off, Timer2 on "
        "at 100 ms",
        "09:24:40.100 | Timer2 tick | 11, then 0 | Timer2 at 60000 ms, ServerIndex 2, Update Now",
    };
    char line[128];
    for (int m = 25; m <= 33; ++m) {
        std::snprintf(line, sizeof line, "09:%02d:40.100 | Timer2 tick | %d | none", m, m - 24);
        expected.push_back(line);
    }
    expected.push_back(
        "09:34:40.100 | Timer2 tick | 10, then 0 | Timer2 at 60000 ms, ServerIndex 3, Update Now");
    expected.push_back("09:35:40.100 | Timer2 tick | 1 | none");
    expected.push_back("09:36:40.100 | Timer2 tick | 2 | none");
    expected.push_back(
        "09:37:00.000 | Save Configuration | 2 | Timer2 off, SlotDigit 4, DelayTimer on");
    for (int m = 38; m <= 43; ++m) {
        std::snprintf(line, sizeof line, "09:%02d:00.000 | DelayTimer tick, minute %d | 2 | none",
                      m, m);
        expected.push_back(line);
    }
    expected.push_back(
        "09:44:00.000 | DelayTimer tick, minute 44 | 2 | slot found: DelayTimer off, Timer2 on at "
        "100 ms");
    for (int tenth = 1; tenth <= 7; ++tenth) {
        std::snprintf(line, sizeof line, "09:44:00.%d00 | Timer2 tick | %d | none", tenth,
                      tenth + 2);
        expected.push_back(line);
    }
    // The third run wraps ServerIndex past the last entry.
    expected.push_back(
        "09:44:00.800 | Timer2 tick | 10, then 0 | Timer2 at 60000 ms, ServerIndex 1, Update Now");
    for (int m = 45; m <= 53; ++m) {
        std::snprintf(line, sizeof line, "09:%02d:00.800 | Timer2 tick | %d | none", m, m - 44);
        expected.push_back(line);
    }
    expected.push_back(
        "09:54:00.800 | Timer2 tick | 10, then 0 | Timer2 at 60000 ms, ServerIndex 2, Update Now");

    EXPECT_EQ(rig.timeline, expected);
}

// The minute of the first run after start-up (09:21:40) and the spacing of the next ones, over
// callsigns and Interval texts.
TEST(UploadSchedule, FirstRunFallsInTheSlotMinuteAndRunsKeepTheIntervalSpacing) {
    struct Case {
        std::string callsign;
        std::string interval;    // in the box at start-up
        std::string typedLater;  // typed after start-up and not left ("" for none)
        DateTime firstRun;
        int spacingMinutes;
    };
    const std::vector<Case> cases = {
        {"CW1234", "10", "", At(9, 24, 40, 100), 10},
        {"G4ABC", "15", "", At(9, 27, 40, 100), 15},
        {"", "999", "", At(9, 31, 40, 100), 999},
        {"N0CALL", "abc", "", At(9, 26, 40, 100), 10},  // no number: 10
        {"KB1XYZ ", "10", "0", At(9, 22, 40, 100), 1},  // 0 typed: every minute tick runs
        {"DW5", "999", "12", At(9, 25, 40, 100), 12},   // typed after start-up, counts at once
        {"AB1Z", "10", "", At(9, 30, 40, 100), 10},     // Z gives 0
        {"W1AW-9", "15", "", At(9, 29, 40, 100), 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("callsign '" + c.callsign + "', Interval '" + c.interval + "' then '" +
                     c.typedLater + "'");
        Rig rig(kStart, c.callsign, c.interval);
        rig.start();
        if (!c.typedLater.empty()) {
            rig.view.interval = c.typedLater;
        }
        rig.runUntilRuns(4, Millis(5LL * 24 * 3600 * 1000));
        ASSERT_EQ(rig.runs.size(), 4u);
        EXPECT_EQ(Stamp(rig.runs[0]), Stamp(c.firstRun));
        EXPECT_EQ(rig.runs[0].minute % 10, SlotDigitOf(c.callsign));
        for (std::size_t i = 1; i < rig.runs.size(); ++i) {
            EXPECT_EQ(rig.runTimes[i] - rig.runTimes[i - 1], Millis(c.spacingMinutes * 60000LL))
                << "run " << i;
        }
    }
}

TEST(UploadSchedule, StartUpRaisesAnIntervalBelowTenBeforeTakingTheCount) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"5", "10"}, {"-4", "10"}, {"10", "10"}, {"999", "999"}, {"abc", "abc"}};
    for (const auto& [loaded, shown] : cases) {
        Rig rig(kStart, "CW1234", loaded);
        rig.start();
        EXPECT_EQ(rig.view.interval, shown) << loaded;
        EXPECT_EQ(rig.state.minuteCounter, zephrix::IntervalMinutes(rig.view.interval)) << loaded;
        EXPECT_EQ(rig.state.slotDigit, 4);
        EXPECT_TRUE(rig.delayTimer.enabled());
        EXPECT_FALSE(rig.timer2.enabled());
    }
}

TEST(UploadSchedule, LoweringIntervalBelowTheCountRunsAtTheNextTick) {
    Rig rig;
    rig.start();
    rig.runUntilWall(At(9, 31, 0));  // first run 09:24:40.1; the count is now 6
    ASSERT_EQ(rig.runs.size(), 1u);
    ASSERT_EQ(rig.state.minuteCounter, 6);
    rig.view.interval = "5";  // typed, not left
    rig.runUntilWall(At(9, 40, 0));
    ASSERT_EQ(rig.runs.size(), 3u);
    EXPECT_EQ(Stamp(rig.runs[1]), "09:31:40.100");
    EXPECT_EQ(Stamp(rig.runs[2]), "09:36:40.100");
}

TEST(UploadSchedule, RunAdvanceWrapsServerIndexAndOnlyThenClearsDeliveryPending) {
    struct Case {
        int indexBefore;
        bool pendingBefore;
        int indexAtUpdateNow;
        bool pendingAtUpdateNow;
    };
    const std::vector<Case> cases = {{1, true, 2, true},
                                     {2, true, 3, true},
                                     {3, true, 1, false},
                                     {3, false, 1, false},
                                     {1, false, 2, false}};
    for (const Case& c : cases) {
        Rig rig;
        rig.start();
        int index = 0;
        bool pending = false;
        rig.onUpdateNow = [&] {
            index = rig.state.serverIndex;
            pending = rig.state.deliveryPending;
        };
        rig.state.serverIndex = c.indexBefore;
        rig.state.deliveryPending = c.pendingBefore;
        rig.runUntilRuns(1, 15min);
        ASSERT_EQ(rig.runs.size(), 1u);
        EXPECT_EQ(index, c.indexAtUpdateNow) << c.indexBefore << " " << c.pendingBefore;
        EXPECT_EQ(pending, c.pendingAtUpdateNow) << c.indexBefore << " " << c.pendingBefore;
    }
}

// After a save the count catches up at ten steps a second: the run comes 0.1 s times the larger
// of 1 and (Interval - count) after the slot is found.
TEST(UploadSchedule, AfterSavingTheCountCatchesUpAtTenStepsASecond) {
    struct Case {
        std::string interval;
        int count;
        Millis catchUp;
    };
    const std::vector<Case> cases = {{"10", 2, 800ms},  {"999", 2, 99700ms}, {"10", 9, 100ms},
                                     {"10", 10, 100ms}, {"10", 14, 100ms},   {"15", 0, 1500ms}};
    for (const Case& c : cases) {
        Rig rig;
        rig.start();
        rig.runUntilWall(At(9, 37, 0));
        rig.state.minuteCounter = c.count;
        rig.view.interval = c.interval;
        const std::size_t runsBefore = rig.runs.size();
        rig.save();
        rig.runUntilWall(At(9, 48, 0));
        ASSERT_EQ(rig.armedAt.size(), 2u);
        EXPECT_EQ(Stamp(rig.armedAt[1]), "09:44:00.000");
        ASSERT_EQ(rig.runs.size(), runsBefore + 1) << c.interval << " " << c.count;
        EXPECT_EQ(rig.runTimes.back() - Millis(22 * 60000 + 20000), c.catchUp)
            << c.interval << " " << c.count;
        EXPECT_EQ(rig.timer2.interval(), 60000u);
    }
}

TEST(UploadSchedule, SavingWhileCatchingUpStopsTheCountWhereItStands) {
    Rig rig(kStart, "CW1234", "999");
    rig.start();
    rig.runUntilWall(At(9, 27, 0));   // first run 09:24:40.1, count 2
    rig.save();                       // finder on at :00
    rig.runUntilWall(At(9, 34, 30));  // slot at 09:34:00, a catch-up of 99.7 s under way
    ASSERT_EQ(rig.armedAt.size(), 2u);
    EXPECT_EQ(Stamp(rig.armedAt[1]), "09:34:00.000");
    ASSERT_TRUE(rig.timer2.enabled());
    EXPECT_EQ(rig.state.minuteCounter, 2 + 300);
    rig.save();  // finder on at :30
    EXPECT_FALSE(rig.timer2.enabled());
    EXPECT_EQ(rig.state.minuteCounter, 302);
    rig.runUntilWall(At(9, 47, 0));
    ASSERT_EQ(rig.runs.size(), 2u);
    ASSERT_EQ(rig.armedAt.size(), 3u);
    EXPECT_EQ(Stamp(rig.armedAt[2]), "09:44:30.000");
    EXPECT_EQ(Stamp(rig.runs[1]), "09:45:39.700");  // 697 steps of 0.1 s
}

TEST(UploadSchedule, SavingTwiceWithinAMinuteKeepsTheFirstCountdown) {
    // While the slot is looked for.
    {
        Rig rig;
        rig.start();
        rig.runUntilWall(At(9, 22, 10));
        rig.save();
        rig.runUntilWall(At(9, 22, 50));
        rig.save();
        rig.runUntilRuns(1, 15min);
        ASSERT_EQ(rig.armedAt.size(), 1u);
        EXPECT_EQ(Stamp(rig.armedAt[0]), "09:24:40.000");
        EXPECT_EQ(Stamp(rig.runs[0]), "09:24:40.100");
    }
    // While running: the first save starts the finder, the second leaves it alone.
    {
        Rig rig;
        rig.start();
        rig.runUntilWall(At(9, 37, 0));
        rig.save();
        rig.runUntilWall(At(9, 37, 30));
        rig.save();
        rig.runUntilWall(At(9, 46, 0));
        ASSERT_EQ(rig.armedAt.size(), 2u);
        EXPECT_EQ(Stamp(rig.armedAt[1]), "09:44:00.000");
        EXPECT_EQ(Stamp(rig.runs.back()), "09:44:00.800");
    }
}

TEST(UploadSchedule, SavingANewCallsignMovesTheSlotOnlyWhenSaved) {
    Rig rig;
    rig.start();
    rig.view.callsignText = "G4ABC";  // typed, not saved: the finder still looks for minute 4
    rig.runUntilRuns(1, 15min);
    EXPECT_EQ(Stamp(rig.runs[0]), "09:24:40.100");
    rig.runUntilWall(At(9, 30, 0));
    rig.save();  // now slot 7, found at 09:37:00
    rig.runUntilWall(At(9, 40, 0));
    ASSERT_EQ(rig.armedAt.size(), 2u);
    EXPECT_EQ(Stamp(rig.armedAt[1]), "09:37:00.000");
    EXPECT_EQ(rig.state.slotDigit, 7);
}

// A run's "Update Now" that waits as a session does: the finder and the count carry on around it,
// and the next run keeps its minute.
TEST(UploadSchedule, ARunThatWaitsInsideUpdateNowDoesNotShiftTheSchedule) {
    Rig rig;
    rig.start();
    rig.onUpdateNow = [&] { rig.loop.wait(3500ms); };
    rig.runUntilWall(At(9, 45, 0));
    ASSERT_EQ(rig.runs.size(), 3u);
    EXPECT_EQ(Stamp(rig.runs[0]), "09:24:40.100");
    EXPECT_EQ(Stamp(rig.runs[1]), "09:34:40.100");
    EXPECT_EQ(Stamp(rig.runs[2]), "09:44:40.100");
}

// --- The slot finder when ticks lose the minute's rhythm -------------------------------------

// The wall clock set forward (or the machine waking) leaves the finder's look 50 ms before the
// end of each minute. Left there, the slot would be found at 09:24:59.95 and the run would start
// at 09:25:00.05, outside the slot minute; a late tick would miss the slot altogether.
TEST(UploadScheduleRobustness, AClockJumpToTheEndOfTheMinuteIsRetimed) {
    Rig rig;
    rig.start();
    rig.runUntilWall(At(9, 22, 50));
    rig.clock.jump(19950ms);
    rig.runUntilRuns(1, 15min);
    ASSERT_EQ(rig.armedAt.size(), 1u);
    EXPECT_EQ(Stamp(rig.armedAt[0]), "09:24:01.000");
    EXPECT_EQ(Stamp(rig.runs[0]), "09:24:01.100");
    EXPECT_EQ(rig.timeline[2], "09:23:59.950 | DelayTimer tick, minute 23 | 10 | none");
}

// Asleep from 09:23:50 to 09:26:50: the slot minute 24 is gone; the finder takes up at second 1
// of the next minute and finds minute 34, not a later one.
TEST(UploadScheduleRobustness, SleepingThroughTheSlotMinuteFindsTheNextOne) {
    Rig rig;
    rig.start();
    rig.runUntilWall(At(9, 23, 50));
    rig.clock.jump(3min);
    rig.runUntilRuns(1, 15min);
    ASSERT_EQ(rig.armedAt.size(), 1u);
    EXPECT_EQ(Stamp(rig.armedAt[0]), "09:34:01.000");
    EXPECT_EQ(rig.timeline[3], "09:27:40.000 | DelayTimer tick, minute 27 | 10 | none");
    EXPECT_EQ(rig.timeline[4], "09:28:01.000 | DelayTimer tick, minute 28 | 10 | none");
}

// The clock set back within a minute makes a tick see the same minute again; it is not taken for
// a new one, and the finder moves to second 1.
TEST(UploadScheduleRobustness, ATickInTheSameMinuteAgainIsNoNewMinute) {
    Rig rig(At(9, 24, 0, 300));  // enabled in the slot minute itself
    rig.start();
    rig.clock.jump(-500ms);  // the first tick reads 09:24:59.800
    rig.runUntilRuns(1, 15min);
    ASSERT_EQ(rig.armedAt.size(), 1u);
    EXPECT_EQ(Stamp(rig.armedAt[0]), "09:34:01.000");
    EXPECT_EQ(rig.timeline[1], "09:24:59.800 | DelayTimer tick, minute 24 | 10 | none");
    EXPECT_EQ(rig.timeline[2], "09:25:01.000 | DelayTimer tick, minute 25 | 10 | none");
}

// Enabled at second 58: the look is moved to second 1 at the first tick, so that a tick 3 s late
// (the fourth) still lands in the slot minute. Without that it would have crossed into minute 25.
TEST(UploadScheduleRobustness, ALateTickNearTheMinutesEndCannotSkipTheSlot) {
    Rig rig(At(9, 20, 58), "CW1234", "10", [](int tick) { return tick == 4 ? 3s : 0s; });
    rig.start();
    rig.runUntilRuns(1, 25min);
    ASSERT_EQ(rig.armedAt.size(), 1u);
    EXPECT_EQ(Stamp(rig.armedAt[0]), "09:24:04.000");
    EXPECT_EQ(Stamp(rig.runs[0]), "09:24:04.100");
    EXPECT_EQ(rig.timeline[1], "09:21:58.000 | DelayTimer tick, minute 21 | 10 | none");
    EXPECT_EQ(rig.timeline[2], "09:22:01.000 | DelayTimer tick, minute 22 | 10 | none");
}

// A tick so late that it crosses a minute re-times the finder; the ones after keep their minute.
TEST(UploadScheduleRobustness, ATickThatCrossedAMinuteRetimesTheFinder) {
    Rig rig(kStart, "CW1234", "10", [](int tick) { return tick == 1 ? 25s : 0s; });
    rig.start();
    rig.runUntilRuns(1, 25min);
    // 09:22:40 came at 09:23:05, minute 22 unseen; next look at 09:24:01.
    EXPECT_EQ(rig.timeline[1], "09:23:05.000 | DelayTimer tick, minute 23 | 10 | none");
    ASSERT_EQ(rig.armedAt.size(), 1u);
    EXPECT_EQ(Stamp(rig.armedAt[0]), "09:24:01.000");
}

// Ticks late by up to 4 s at random, over many enablings at random seconds: the slot is always
// found in a slot minute, and never more than one slot minute is lost (a lost one can only be the
// minute crossed by the very first tick).
TEST(UploadScheduleRobustness, RandomLateTicksNeverCostMoreThanOneSlot) {
    std::mt19937 random(20240314);
    for (int round = 0; round < 300; ++round) {
        std::uniform_int_distribution<int> msInMinute(0, 59999);
        std::uniform_int_distribution<int> lagMs(0, 4000);
        std::uniform_int_distribution<int> digit(0, 9);
        const int start = msInMinute(random);
        const std::string callsign = "CW123" + std::to_string(digit(random));
        auto lag = [&random, lagMs](int) mutable { return Millis(lagMs(random)); };
        Rig rig(At(9, 21, start / 1000, start % 1000), callsign, "10", lag);
        rig.start();
        rig.runUntilRuns(1, 25min);
        ASSERT_EQ(rig.armedAt.size(), 1u) << "round " << round;
        const DateTime found = rig.armedAt[0];
        EXPECT_EQ(found.minute % 10, SlotDigitOf(callsign)) << "round " << round;
        // The first slot minute after the enabling minute is 22 to 31; 10 more if it was lost.
        const int firstSlot = 22 + (SlotDigitOf(callsign) - 2 + 10) % 10;
        EXPECT_TRUE(found.hour == 9 &&
                    (found.minute == firstSlot || found.minute == firstSlot + 10))
            << "round " << round << ": found " << Stamp(found) << " for slot " << firstSlot;
        if (found.minute == firstSlot + 10) {
            EXPECT_GE(start, 56000)
                << "round " << round << ": lost a slot from second " << start / 1000;
        }
    }
}

// --- The real Qt timers ---------------------------------------------------------------------

// A clock that says what the test sets.
class SetClock : public platform::Clock {
public:
    DateTime now{};
    DateTime localNow() const override { return now; }
    DateTime utcNow() const override { return now; }
};

class QtSchedule : public ::testing::Test {
protected:
    QtSchedule() {
        testsupport::QtApplication();
        clock.now = At(9, 23, 30);
        view.callsignText = "CW1234";
        timer2->setOnTimeout([this] {
            log.push_back("T2");
            schedule.onMinuteTick();
        });
        reference->setOnTimeout([this] { log.push_back("R"); });
        reference->setInterval(300);
    }

    // Stands for the finder's tick in the slot minute (its real one is a minute away), then
    // starts the reference timer with Timer2.
    void findSlot() {
        clock.now = At(9, 24, 30);
        schedule.onSlotFinderTick();
        ASSERT_TRUE(timer2->enabled());
        ASSERT_EQ(timer2->interval(), 100u);
        reference->setEnabled(true);
    }

    int count(const std::string& what) const {
        return static_cast<int>(std::count(log.begin(), log.end(), what));
    }
    std::size_t indexOf(const std::string& what, int nth = 1) const {
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i] == what && --nth == 0) {
                return i;
            }
        }
        return log.size();
    }

    platform::QtEventLoop loop;
    SetClock clock;
    FakeMainView view;
    RuntimeState state;
    std::unique_ptr<platform::Timer> delayTimer = loop.createTimer();
    std::unique_ptr<platform::Timer> timer2 = loop.createTimer();
    std::unique_ptr<platform::Timer> reference = loop.createTimer();
    std::vector<std::string> log;
    std::vector<int> countsAtRuns;
    UploadSchedule schedule{state, view, clock, *delayTimer, *timer2, [this] {
                                log.push_back("RUN");
                                countsAtRuns.push_back(state.minuteCounter);
                            }};
};

// After start-up the count is already at Interval: the run comes on the first 100 ms tick, and
// the switch to a minute restarts the countdown, so no tick follows within the next seconds.
TEST_F(QtSchedule, AfterStartUpTheRunComesOnTheFirstTickThenAMinuteCountdown) {
    schedule.start();
    EXPECT_TRUE(delayTimer->enabled());
    EXPECT_EQ(delayTimer->interval(), 60000u);
    findSlot();
    EXPECT_FALSE(delayTimer->enabled());
    testsupport::WaitUntil([&] { return count("R") >= 6; });  // 1.8 s of the 300 ms reference
    ASSERT_GE(count("R"), 6);
    EXPECT_EQ(count("T2"), 1);
    EXPECT_EQ(count("RUN"), 1);
    EXPECT_LT(indexOf("RUN"), indexOf("R"));  // 100 ms, before the first 300 ms reference tick
    EXPECT_EQ(timer2->interval(), 60000u);
    EXPECT_TRUE(timer2->enabled());
    EXPECT_EQ(state.minuteCounter, 0);
}

// After a save with the count at 2 and Interval 10: eight catch-up ticks of 100 ms, the eighth
// runs, and then the countdown is a minute long.
TEST_F(QtSchedule, AfterSavingTheCountCatchesUpInTenthsThenWaitsAMinute) {
    schedule.start();
    state.minuteCounter = 2;
    schedule.restart();
    findSlot();
    testsupport::WaitUntil([&] { return count("RUN") == 1; });
    ASSERT_EQ(count("RUN"), 1);
    const std::size_t run = indexOf("RUN");
    EXPECT_EQ(log[run - 1], "T2");
    EXPECT_EQ(indexOf("T2", 8), run - 1);  // the eighth tick is the run
    // Eight tenths take longer than two 300 ms reference ticks, and far less than a minute.
    EXPECT_GT(run, indexOf("R", 2));
    EXPECT_LT(run, indexOf("R", 5));
    // Nothing more from Timer2 while the reference ticks on for 1.5 s.
    const int referenceAtRun = count("R");
    testsupport::WaitUntil([&] { return count("R") >= referenceAtRun + 5; });
    EXPECT_EQ(count("T2"), 8);
    EXPECT_EQ(timer2->interval(), 60000u);
    EXPECT_TRUE(timer2->enabled());
}

}  // namespace
