// The upload schedule: how long thirty days take in virtual time (the schedule alone, and with
// real upload runs against scripted servers), and how often the real timers wake the program up
// when it has nothing to do. The idle measurement runs the schedule alone on the Qt loop for a
// few of its minute ticks (SCHEDULE_IDLE_MINUTES, 2 by default, per state) and counts the main
// thread's voluntary context switches, each one a return from sleep, and the timer callbacks.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "gateway/core/last_packet_store.h"
#include "gateway/report/station_types.h"
#include "gateway/upload/default_servers.h"
#include "gateway/upload/upload_controller.h"
#include "gateway/upload/upload_schedule.h"
#include "platform/qt_event_loop.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_upload_socket.h"
#include "tests/support/simulated_event_loop.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::Millis;

constexpr platform::DateTime kStart{2024, 3, 1, 9, 21, 40, 0};
const Millis kThirtyDays{30LL * 24 * 3600 * 1000};

void BM_ThirtySimulatedDaysScheduleOnly(benchmark::State& st) {
    const std::string interval = std::to_string(st.range(0));
    long long runs = 0;
    long long ticks = 0;
    for (auto _ : st) {
        testsupport::SimulatedEventLoop loop;
        testsupport::SimulatedClock clock(loop, kStart);
        testsupport::FakeMainView view;
        view.callsignText = "CW1234";
        view.interval = interval;
        zephrix::RuntimeState state;
        testsupport::SimulatedTimer delayTimer(loop);
        testsupport::SimulatedTimer timer2(loop);
        zephrix::UploadSchedule schedule(state, view, clock, delayTimer, timer2, [&] { ++runs; });
        schedule.start();
        loop.runFor(kThirtyDays);
        ticks += delayTimer.ticks() + timer2.ticks();
    }
    st.counters["runs_per_month"] = static_cast<double>(runs) / st.iterations();
    st.counters["ticks_per_month"] = static_cast<double>(ticks) / st.iterations();
}
BENCHMARK(BM_ThirtySimulatedDaysScheduleOnly)->Arg(10)->Arg(999)->Unit(benchmark::kMillisecond);

// The whole road of a run: "Update Now", the report copied and read from a real file (in memory
// when /dev/shm exists), the packet, the session with failover against scripted servers that
// deliver, refuse, never answer or answer too late at random, and a weather program rewriting its
// report every five minutes.
void BM_ThirtySimulatedDaysWithUploads(benchmark::State& st) {
    const testsupport::TempFolder folder("schedule-bench",
                                         fs::is_directory("/dev/shm") ? "/dev/shm" : "");
    const char* const hosts[] = {zephrix::servers::kCwopMain, zephrix::servers::kCwop1,
                                 zephrix::servers::kCwop2, zephrix::servers::kCwop3};
    long long runs = 0;
    long long connections = 0;
    long long delivered = 0;
    for (auto _ : st) {
        using Peer = testsupport::ScriptedUploadSocket::Peer;
        std::mt19937 random(20240301u);
        testsupport::SimulatedEventLoop loop;
        testsupport::SimulatedClock clock(loop, kStart);
        testsupport::FakeMainView view;
        view.setStationNames(zephrix::StationNames());
        view.selectStation("Davis Vantage Pro");
        view.callsignText = "CW1234";
        view.lat = {51, 28, "30.000", 0};
        view.lon = {0, 7, "39.000", 0};
        view.fileLocationText = folder / "wxreport.txt";
        zephrix::RuntimeState state;
        zephrix::MemoryLastPacketStore store(state);
        testsupport::ScriptedUploadSocket socket(loop);
        testsupport::SimulatedTimer timer1(loop);
        testsupport::SimulatedTimer delayTimer(loop);
        testsupport::SimulatedTimer timer2(loop);
        zephrix::UploadController controller(state, view, loop, socket, timer1, store);

        auto writeReport = [&] {
            const platform::DateTime now = clock.localNow();
            char bytes[96];
            std::snprintf(bytes, sizeof bytes,
                          "Mar %02d %04d %02d:%02d\r\n180/005g010t%03dr000p000P000h50b10130\r\n",
                          now.day, now.year, now.hour, now.minute,
                          std::uniform_int_distribution<int>(20, 90)(random));
            std::ofstream(view.fileLocationText, std::ios::binary | std::ios::trunc) << bytes;
        };
        std::function<void()> weather = [&] {
            writeReport();
            loop.postAfter(5min, weather);
        };
        writeReport();
        loop.postAfter(5min, weather);

        zephrix::UploadSchedule schedule(state, view, clock, delayTimer, timer2, [&] {
            ++runs;
            for (const char* host : hosts) {
                Peer peer;
                const int roll = std::uniform_int_distribution<int>(0, 99)(random);
                if (roll < 60) {
                    peer.answerAfter = Millis(std::uniform_int_distribution<int>(20, 3000)(random));
                } else if (roll < 80) {
                    peer.answer = Peer::Answer::Refuse;
                } else {
                    peer.answer = Peer::Answer::NeverAnswer;
                }
                socket.setPeer(host, zephrix::servers::kPort, peer);
            }
            controller.updateNow();
        });
        controller.initServerState();
        schedule.start();
        loop.runFor(kThirtyDays);
        connections += static_cast<long long>(socket.connections().size());
        for (const auto& c : socket.connections()) {
            delivered += c.closedBy == "close" ? 1 : 0;
        }
    }
    st.counters["runs_per_month"] = static_cast<double>(runs) / st.iterations();
    st.counters["connections_per_month"] = static_cast<double>(connections) / st.iterations();
    st.counters["delivered_per_month"] = static_cast<double>(delivered) / st.iterations();
}
BENCHMARK(BM_ThirtySimulatedDaysWithUploads)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- Idle wake-ups on the real loop
// ---------------------------------------------------------------

// The machine's local time, moved by `shift`: lets the benchmark put the schedule into a slot
// minute at once instead of waiting for one.
class ShiftedClock : public platform::Clock {
public:
    std::chrono::milliseconds shift{0};
    platform::DateTime localNow() const override { return at(false); }
    platform::DateTime utcNow() const override { return at(true); }

private:
    platform::DateTime at(bool utc) const {
        const auto now = std::chrono::system_clock::now() + shift;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
        std::tm tm{};
        if (utc) {
            ::gmtime_r(&seconds, &tm);
        } else {
            ::localtime_r(&seconds, &tm);
        }
        return {
            tm.tm_year + 1900,          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            static_cast<int>(ms % 1000)};
    }
};

struct Switches {
    long voluntary = 0;
    long involuntary = 0;
};

Switches ThreadSwitches() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

int IdleMinutes() {
    const char* text = std::getenv("SCHEDULE_IDLE_MINUTES");
    const int minutes = text != nullptr ? std::atoi(text) : 2;
    return minutes > 0 ? minutes : 2;
}

// Arg 0: looking for the slot (DelayTimer ticking); arg 1: running (Timer2 ticking every minute).
// The measurement starts right after a tick (or the enabling) and ends inside the handler of the
// last tick counted, so that it adds no wake-up of its own.
void BM_IdleWakeupsOnQtLoop(benchmark::State& st) {
    testsupport::QtApplication();
    const bool running = st.range(0) == 1;
    const int minutes = IdleMinutes();
    double wakeupsPerHour = 0;
    double involuntaryPerHour = 0;
    double callbacksPerHour = 0;
    double measuredSeconds = 0;
    for (auto _ : st) {
        platform::QtEventLoop loop;
        ShiftedClock clock;
        testsupport::FakeMainView view;
        zephrix::RuntimeState state;
        std::unique_ptr<platform::Timer> delayTimer = loop.createTimer();
        std::unique_ptr<platform::Timer> timer2 = loop.createTimer();
        int runs = 0;
        zephrix::UploadSchedule schedule(state, view, clock, *delayTimer, *timer2, [&] { ++runs; });
        QEventLoop measuring;
        int callbacks = 0;
        auto counted = [&] {
            if (++callbacks == minutes) {
                measuring.quit();
            }
        };
        delayTimer->setOnTimeout([&] {
            schedule.onSlotFinderTick();
            counted();
        });
        timer2->setOnTimeout([&] {
            schedule.onMinuteTick();
            counted();
        });

        // Enabled early in a minute, so the finder keeps its rhythm (see its re-timing).
        while (clock.localNow().second >= 45) {
            loop.wait(500ms);
        }
        const int minuteNow = clock.localNow().minute;
        if (running) {
            // The slot is the next minute: pretend a minute has passed and let the finder's tick
            // find it; the first run follows on Timer2's first tick.
            view.callsignText = "CW123" + std::to_string((minuteNow + 1) % 10);
            schedule.start();
            clock.shift = 60s;
            schedule.onSlotFinderTick();
            while (runs == 0) {
                loop.wait(20ms);
            }
            loop.wait(200ms);  // lets the last short wait's own timer go off before measuring
        } else {
            // A slot digit the next minutes do not end in.
            view.callsignText = "CW123" + std::to_string((minuteNow + 5) % 10);
            schedule.start();
        }
        callbacks = 0;
        const auto began = std::chrono::steady_clock::now();
        const Switches before = ThreadSwitches();
        // A safety net only: it does not fire when the ticks come.
        QTimer::singleShot(std::chrono::minutes(minutes) + 30s, &measuring, &QEventLoop::quit);
        measuring.exec();
        const Switches after = ThreadSwitches();
        measuredSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const double hours = measuredSeconds / 3600.0;
        wakeupsPerHour = (after.voluntary - before.voluntary) / hours;
        involuntaryPerHour = (after.involuntary - before.involuntary) / hours;
        callbacksPerHour = callbacks / hours;
    }
    st.counters["measured_s"] = measuredSeconds;
    st.counters["wakeups_per_hour"] = wakeupsPerHour;
    st.counters["timer_callbacks_per_hour"] = callbacksPerHour;
    st.counters["preemptions_per_hour"] = involuntaryPerHour;
}
BENCHMARK(BM_IdleWakeupsOnQtLoop)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
