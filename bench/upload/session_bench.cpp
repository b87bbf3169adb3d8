// One complete upload session on the real Qt loop against a loopback APRS-IS sink: the CPU time
// the whole process spends on it (the one-second waits must sleep, not spin) and the delays the
// sink sees between the connection, the login line, the packet and the close.
#include <sys/resource.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "gateway/core/last_packet_store.h"
#include "gateway/upload/qt_upload_socket.h"
#include "gateway/upload/upload_controller.h"
#include "platform/qt_event_loop.h"
#include "tests/support/aprs_sink.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Sums user and system CPU time of the whole process, so work on any thread, Qt's included, counts
// toward a session; a timeval of 2 s and 500000 µs gives 2500.0 ms.
double ProcessCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double Ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// When the byte at `offset` of everything received arrived.
Steady::time_point ArrivalOf(const testsupport::AprsSink::Connection& c, std::size_t offset) {
    // Walks the chunks in arrival order and returns the time of the first chunk whose running byte
    // total passes `offset`: with chunks of 10 and 30 bytes, offset 25 gives the second chunk's
    // time, since 10 is not above 25 but 40 is.
    std::size_t seen = 0;
    for (const auto& chunk : c.chunks) {
        seen += chunk.bytes.size();
        if (seen > offset) {
            return chunk.at;
        }
    }
    // Fewer than offset + 1 bytes arrived.
    return Steady::time_point::max();
}

void BM_UploadSessionOnQtLoop(benchmark::State& st) {
    testsupport::QtApplication();
    const testsupport::TempFolder folder("upload-bench");
    const std::string report = folder / "wxreport.txt";
    {
        std::ofstream out(report, std::ios::binary);
        out << "Dec 14 2008 09:35\r\n180/005g010t045r000p000P000h100b10130\r\n";
    }

    double cpuMs = 0;
    double connectToLogin = 0;
    double loginToPacket = 0;
    double packetToClose = 0;
    int sessions = 0;
    // Every iteration builds its own sink, loop, state and controller, so no connection or
    // delivery state carries over between sessions.
    for (auto _ : st) {
        testsupport::AprsSink sink;
        platform::QtEventLoop loop;
        zephrix::RuntimeState state;
        testsupport::FakeMainView view;
        view.fileLocationText = report;
        view.callsignText = "N0CALL";
        view.validationText = "-1";
        // With the automatic server off, the controller connects to the loopback sink on its own
        // port.
        view.autoServerChecked = false;
        view.serverNameText = "127.0.0.1";
        view.serverPortText = sink.portText();
        zephrix::QtUploadSocket socket;
        std::unique_ptr<platform::Timer> timer1 = loop.createTimer();
        zephrix::MemoryLastPacketStore store(state);
        zephrix::UploadController controller(state, view, loop, socket, *timer1, store);
        controller.initServerState();

        const double before = ProcessCpuMs();
        controller.updateNow();
        // The session counts as finished only once both flags are clear; the 100 ms waits keep the
        // loop running meanwhile.
        while (state.uploadBusy || state.deliveryPending) {
            loop.wait(100ms);
        }
        const double after = ProcessCpuMs();
        // A session that does not close within 10 s, or that makes other than one connection, ends
        // the run; the averages then cover only completed sessions.
        if (!sink.waitForClosed(1, 10s) || sink.connections().size() != 1) {
            st.SkipWithError("the session did not complete");
            break;
        }
        const auto c = sink.connections()[0];
        // The login line is rebuilt from the same settings; its length is the offset where the
        // packet's bytes begin.
        const std::string login = zephrix::LoginLine(zephrix::ReadStationSettings(view));
        const auto loginAt = ArrivalOf(c, 0);
        const auto packetAt = ArrivalOf(c, login.size());
        cpuMs += after - before;
        connectToLogin += Ms(loginAt - c.openedAt);
        loginToPacket += Ms(packetAt - loginAt);
        packetToClose += Ms(c.closedAt - packetAt);
        ++sessions;
    }
    // Without a completed session there is nothing to divide by, and no counters are set.
    if (sessions > 0) {
        st.counters["cpu_ms_per_session"] = cpuMs / sessions;
        st.counters["connect_to_login_ms"] = connectToLogin / sessions;
        st.counters["login_to_packet_ms"] = loginToPacket / sessions;
        st.counters["packet_to_close_ms"] = packetToClose / sessions;
    }
}
BENCHMARK(BM_UploadSessionOnQtLoop)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
