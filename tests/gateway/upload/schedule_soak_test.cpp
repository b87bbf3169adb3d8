// The schedule driving the real upload runs: "Update Now", the report stage on real files and the
// session with failover, against scripted servers on the simulated loop. A month of virtual time
// with servers that deliver, refuse and never answer at random; and the places where a run meets
// a session already under way.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "gateway/core/last_packet_store.h"
#include "gateway/report/station_types.h"
#include "gateway/upload/default_servers.h"
#include "gateway/upload/upload_controller.h"
#include "gateway/upload/upload_schedule.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/scripted_upload_socket.h"
#include "tests/support/simulated_event_loop.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::DateTime;
using testsupport::Millis;
using testsupport::ScriptedUploadSocket;
using testsupport::SimulatedTimer;
using Peer = ScriptedUploadSocket::Peer;

constexpr DateTime kStart{2024, 3, 1, 9, 21, 40, 0};
const char* const kCwopHosts[] = {zephrix::servers::kCwopMain, zephrix::servers::kCwop1,
                                  zephrix::servers::kCwop2, zephrix::servers::kCwop3};

std::string Stamp(const DateTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d %02d:%02d:%02d.%03d", t.day, t.hour, t.minute, t.second,
                  t.millisecond);
    return text;
}

// Zephrix as its window puts it together: the controller ("Update Now" and the session), the
// schedule, the three timers, a report file the weather program keeps rewriting. Every handler
// is wrapped so that the test knows when nothing of the program is running.
class Station {
public:
    explicit Station(const std::string& interval) {
        view.setStationNames(zephrix::StationNames());
        view.selectStation("Davis Vantage Pro");
        view.callsignText = "CW1234";
        view.validationText = "-1";
        view.lat = {51, 28, "30.000", 0};
        view.lon = {0, 7, "39.000", 0};
        view.fileLocationText = dir_ + "/wxreport.txt";
        view.interval = interval;
        writeReport(45);

        socket.setHandlers({[this] { guarded([this] { controller.onDataSent(); }); },
                            [this] { guarded([this] { controller.onSessionClosed(); }); },
                            [this] { guarded([this] { controller.onSocketError(); }); }});
        timer1.setOnTimeout([this] { guarded([this] { controller.onConnectTimeout(); }); });
        delayTimer.setOnTimeout([this] { guarded([this] { schedule.onSlotFinderTick(); }); });
        timer2.setOnTimeout([this] { guarded([this] { schedule.onMinuteTick(); }); });

        // The window's start-up: server state first, the schedule last.
        controller.initServerState();
        schedule.start();
    }

    // The weather program rewrites its report: the time line and a temperature.
    void writeReport(int temperature) {
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const DateTime now = clock.localNow();
        char bytes[128];
        std::snprintf(bytes, sizeof bytes,
                      "%s %02d %04d %02d:%02d\r\n180/005g010t%03dr000p000P000h50b10130\r\n",
                      kMonths[now.month - 1], now.day, now.year, now.hour, now.minute, temperature);
        std::ofstream(view.fileLocationText, std::ios::binary | std::ios::trunc) << bytes;
    }

    // "Update Now" pressed by hand.
    void pressUpdateNow() {
        guarded([this] { controller.updateNow(); });
    }

    // True when nothing of the program runs, no attempt is open and no time-out is pending.
    bool idle() const {
        return depth_ == 0 && socket.state() == ScriptedUploadSocket::State::Closed &&
               !timer1.enabled();
    }

    testsupport::SimulatedEventLoop loop;
    testsupport::SimulatedClock clock{loop, kStart};
    testsupport::FakeMainView view;
    zephrix::RuntimeState state;
    zephrix::MemoryLastPacketStore store{state};
    ScriptedUploadSocket socket{loop};
    SimulatedTimer timer1{loop};
    SimulatedTimer delayTimer{loop};
    SimulatedTimer timer2{loop};
    zephrix::UploadController controller{state, view, loop, socket, timer1, store};
    /// Runs before each scheduled "Update Now" (scripts the servers, takes notes).
    std::function<void()> beforeScheduledRun;
    std::function<void()> afterScheduledRun;
    std::vector<DateTime> scheduledRuns;
    std::vector<Millis> scheduledRunTimes;  // the same in virtual time
    zephrix::UploadSchedule schedule{state, view, clock, delayTimer, timer2, [this] {
                                         scheduledRuns.push_back(clock.localNow());
                                         scheduledRunTimes.push_back(loop.now());
                                         if (beforeScheduledRun) {
                                             beforeScheduledRun();
                                         }
                                         controller.updateNow();
                                         if (afterScheduledRun) {
                                             afterScheduledRun();
                                         }
                                     }};

private:
    template <typename F>
    void guarded(F call) {
        ++depth_;
        try {
            call();
        } catch (...) {
            --depth_;
            throw;
        }
        --depth_;
    }

    // Memory-backed when the system has it: a month rewrites and copies the report some twenty
    // thousand times, and a shared disk would make that the whole run time.
    testsupport::TempFolder folder_{"schedule-soak",
                                    fs::is_directory("/dev/shm") ? "/dev/shm" : ""};
    const std::string dir_ = folder_.path();
    int depth_ = 0;
};

// --- Runs meeting sessions --------------------------------------------------------------------

// "Update Now" by hand in the middle of the schedule: a whole session runs, and the count, the
// timers and the next scheduled run stay as they were.
TEST(ScheduleWithUploads, UpdateNowByHandLeavesTheCountAndTimersAlone) {
    Station station("10");
    station.loop.runFor(Millis(9 * 60000 + 10000));  // 09:30:50: first run 09:24:40.1, count 6
    ASSERT_EQ(station.scheduledRuns.size(), 1u);
    ASSERT_EQ(station.state.minuteCounter, 6);
    station.writeReport(50);
    station.pressUpdateNow();
    station.loop.runFor(8s);
    ASSERT_EQ(station.socket.connections().size(), 2u);
    EXPECT_EQ(station.socket.connections().back().closedBy, "close");  // delivered
    EXPECT_EQ(station.state.minuteCounter, 6);
    EXPECT_TRUE(station.timer2.enabled());
    EXPECT_EQ(station.timer2.interval(), 60000u);
    EXPECT_FALSE(station.delayTimer.enabled());
    station.loop.runFor(Millis(4 * 60000));
    ASSERT_EQ(station.scheduledRuns.size(), 2u);
    EXPECT_EQ(Stamp(station.scheduledRuns[1]), "01 09:34:40.100");

    // While the slot is looked for, a press leaves the finder's countdown alone.
    Station finding("10");
    finding.loop.runFor(20s);
    finding.pressUpdateNow();
    finding.loop.runFor(Millis(3 * 60000));
    ASSERT_EQ(finding.scheduledRuns.size(), 1u);
    EXPECT_EQ(Stamp(finding.scheduledRuns[0]), "01 09:24:40.100");
    EXPECT_EQ(finding.state.minuteCounter, 0);
}

// A scheduled run that comes while a session is under way (a slow server, started by hand just
// before) finds the program busy: it moves the server index, starts nothing, and is not made up;
// the next run is an Interval later.
TEST(ScheduleWithUploads, ARunDuringASessionIsNotRepeated) {
    Station station("10");
    station.loop.runFor(Millis(12 * 60000 + 55000));  // 09:34:35
    ASSERT_EQ(station.scheduledRuns.size(), 1u);
    for (const char* host : kCwopHosts) {
        Peer slow;
        slow.answerAfter = 4s;
        station.socket.setPeer(host, zephrix::servers::kPort, slow);
    }
    station.writeReport(50);
    const int indexBefore = station.state.serverIndex;
    station.pressUpdateNow();
    bool busyAtRun = false;
    int connectsAtRun = 0;
    station.beforeScheduledRun = [&] {
        busyAtRun = station.state.uploadBusy;
        connectsAtRun = station.socket.connectCalls();
    };
    station.afterScheduledRun = [&] { EXPECT_EQ(station.socket.connectCalls(), connectsAtRun); };
    station.loop.runFor(30s);
    ASSERT_EQ(station.scheduledRuns.size(), 2u);
    EXPECT_TRUE(busyAtRun);
    EXPECT_EQ(station.state.minuteCounter, 0);
    EXPECT_NE(station.state.serverIndex, indexBefore);  // the run's advance, kept by the session
    ASSERT_EQ(station.socket.connections().size(), 2u);
    EXPECT_EQ(station.socket.connections().back().closedBy, "close");
    EXPECT_FALSE(station.state.uploadBusy);
    station.loop.runFor(Millis(10 * 60000));
    ASSERT_EQ(station.scheduledRuns.size(), 3u);
    EXPECT_EQ(Stamp(station.scheduledRuns[2]), "01 09:44:40.100");
}

// --- A month ------------------------------------------------------------------------------------

struct SoakCase {
    std::string interval;
    int minutes;
};

void PrintTo(const SoakCase& c, std::ostream* os) {
    *os << "Interval " << c.interval;
}

class ScheduleSoak : public ::testing::TestWithParam<SoakCase> {};

// Thirty days. Before every scheduled run each server is scripted afresh at random: it delivers
// (answering after up to 3 s), answers too late for the 10 s time-out, refuses, or never answers
// (some giving up after a while). The weather program rewrites its report every five minutes,
// now and then missing a few. Checked throughout: the runs come exactly every Interval minutes,
// a run that finds the program idle either starts a delivery (new report) or ends quietly (report
// already delivered), no packet goes out twice, and the busy flag is never left set while the
// program is idle.
TEST_P(ScheduleSoak, AMonthOfRunsWithServersFailingAtRandom) {
    const SoakCase param = GetParam();
    Station station(param.interval);
    std::mt19937 random(20240301u + static_cast<unsigned>(param.minutes));

    auto randomPeer = [&random] {
        Peer peer;
        const int roll = std::uniform_int_distribution<int>(0, 99)(random);
        if (roll < 55) {
            peer.answer = Peer::Answer::Accept;
            peer.answerAfter = Millis(std::uniform_int_distribution<int>(20, 3000)(random));
        } else if (roll < 62) {
            peer.answer = Peer::Answer::Accept;  // too late: the time-out comes first
            peer.answerAfter = Millis(std::uniform_int_distribution<int>(10500, 20000)(random));
        } else if (roll < 80) {
            peer.answer = Peer::Answer::Refuse;
            peer.answerAfter = Millis(std::uniform_int_distribution<int>(5, 400)(random));
        } else {
            peer.answer = Peer::Answer::NeverAnswer;
            if (roll < 90) {
                peer.giveUpAfter = Millis(std::uniform_int_distribution<int>(3000, 30000)(random));
            }
        }
        return peer;
    };

    // The weather program: a new report every five minutes, a quarter of them missed.
    std::function<void()> weather = [&] {
        if (std::uniform_int_distribution<int>(0, 3)(random) != 0) {
            station.writeReport(std::uniform_int_distribution<int>(20, 90)(random));
        }
        station.loop.postAfter(5min, weather);
    };
    station.loop.postAfter(Millis(std::uniform_int_distribution<int>(0, 299999)(random)), weather);

    int idleRuns = 0, busyRuns = 0, quietRuns = 0;
    int connectsBefore = 0;
    bool idleBefore = false;
    bool busyBefore = false;
    std::vector<std::string> problems;
    auto problem = [&problems](const std::string& what) {
        if (problems.size() < 20) {
            problems.push_back(what);
        }
    };
    station.beforeScheduledRun = [&] {
        for (const char* host : kCwopHosts) {
            station.socket.setPeer(host, zephrix::servers::kPort, randomPeer());
        }
        busyBefore = station.state.uploadBusy;
        idleBefore = !busyBefore && !station.timer1.enabled() &&
                     station.socket.state() == ScriptedUploadSocket::State::Closed;
        connectsBefore = station.socket.connectCalls();
    };
    station.afterScheduledRun = [&] {
        const std::string at = Stamp(station.scheduledRuns.back());
        const bool started = station.socket.connectCalls() > connectsBefore;
        if (busyBefore) {
            ++busyRuns;
            if (started) {
                problem("run at " + at + " started a second session");
            }
        }
        if (!idleBefore) {
            return;
        }
        ++idleRuns;
        const bool alreadyDelivered = station.state.currentPacket == station.store.read();
        if (alreadyDelivered) {
            ++quietRuns;
            if (started || station.state.uploadBusy) {
                problem("run at " + at + " sent a delivered packet or stayed busy");
            }
        } else if (!started) {
            problem("run at " + at + " started no delivery of a new packet");
        }
    };

    // Every 7 s, from the top of the loop: an idle program holds no busy flag.
    int idleChecks = 0;
    std::function<void()> probe = [&] {
        if (station.idle()) {
            ++idleChecks;
            if (station.state.uploadBusy) {
                problem("busy while idle at " + Stamp(station.clock.localNow()));
            }
        }
        station.loop.postAfter(7s, probe);
    };
    station.loop.postAfter(7s, probe);

    const Millis month = Millis(30LL * 24 * 3600 * 1000);
    station.loop.runFor(month);

    for (const std::string& p : problems) {
        ADD_FAILURE() << p;
    }

    // Runs: the first at 09:24:40.1 (3 min 0.1 s after start-up), then one every Interval.
    const Millis first = Millis(3 * 60000 + 100);
    const Millis spacing = Millis(param.minutes * 60000LL);
    const std::size_t expectedRuns = static_cast<std::size_t>((month - first) / spacing) + 1;
    ASSERT_EQ(station.scheduledRunTimes.size(), expectedRuns);
    EXPECT_EQ(Stamp(station.scheduledRuns.front()), "01 09:24:40.100");
    EXPECT_EQ(station.scheduledRunTimes.front(), first);
    for (std::size_t i = 1; i < expectedRuns; ++i) {
        if (station.scheduledRunTimes[i] - station.scheduledRunTimes[i - 1] != spacing) {
            ADD_FAILURE() << "run " << i << " at " << Stamp(station.scheduledRuns[i]);
            break;
        }
    }

    // Packets: none went out on two connections, and each that went out was delivered.
    std::map<std::string, int> packetSends;
    int delivered = 0, refused = 0, abandoned = 0;
    for (const auto& c : station.socket.connections()) {
        for (const auto& [at, text] : c.texts) {
            if (text.rfind("user ", 0) != 0) {
                ++packetSends[text];
            }
        }
        if (c.closedBy == "close") {
            ++delivered;
            EXPECT_EQ(c.texts.size(), 2u) << "connection " << c.id;
        } else if (c.closedBy == "refused") {
            ++refused;
        } else {
            ++abandoned;
        }
    }
    for (const auto& [packet, sends] : packetSends) {
        EXPECT_EQ(sends, 1) << packet;
    }
    EXPECT_EQ(static_cast<int>(packetSends.size()), delivered);

    // The month covered every case, so that the checks above mean something.
    EXPECT_GT(delivered, 1000);
    EXPECT_GT(refused, 100);
    EXPECT_GT(abandoned, 100);
    EXPECT_GT(station.timer1.ticks(), 100);  // time-outs
    EXPECT_GT(quietRuns, 20);
    EXPECT_GT(busyRuns, 0);
    EXPECT_GT(idleRuns, 1000);
    EXPECT_GT(idleChecks, 100000);
    EXPECT_EQ(station.socket.handlerExceptions(), 0);

    // The month ends quietly: with the schedule stopped and the servers answering again, the
    // last delivery settles and nothing is left busy.
    station.timer2.setEnabled(false);
    for (const char* host : kCwopHosts) {
        station.socket.setPeer(host, zephrix::servers::kPort, Peer{});
    }
    station.loop.runFor(2min);
    EXPECT_TRUE(station.idle());
    EXPECT_FALSE(station.state.uploadBusy);
}

INSTANTIATE_TEST_SUITE_P(Intervals, ScheduleSoak,
                         ::testing::Values(SoakCase{"10", 10}, SoakCase{"15", 15}),
                         [](const auto& info) { return "Interval" + info.param.interval; });

}  // namespace
