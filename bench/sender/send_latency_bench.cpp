// Time from a click on "Send" to the packet's last byte arriving at a loopback APRS-IS sink, with
// the real window, the real connection object and the Qt event loop.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "platform/credential_protector.h"
#include "platform/qt_event_loop.h"
#include "sender/core/error_display.h"
#include "sender/session/qt_client_socket.h"
#include "sender/window/tform1.h"
#include "tests/support/aprs_sink.h"

namespace {

using Clock = std::chrono::steady_clock;

class Ignore : public tolvane::ErrorDisplay {
public:
    void showError(const std::string& text) override { last = text; }
    std::string last;
};

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void BM_SendToArrival(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "tolvane_send_bench";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: Qt's own threads outlive a static one.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;

    char pattern[] = "/tmp/tolvane-bench-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    WriteText("wxdata.txt", "Mar 05 2026 07:09\r\n000/000g000t046r000p000P000h72b10132\r\n");

    testsupport::AprsSink sink;
    WriteText("config.txt",
              "wxdata.txt\r\nfalse\r\n10\r\nfalse\r\n5524.00N\r\n03755.00E\r\n"
              "WX Test\r\n127.0.0.1\r\n" +
                  sink.portText() +
                  "\r\nN0CALL\r\n-1\r\nUUDD\r\nfalse\r\n192.168.1.1\r\n3128\r\n"
                  "false\r\nuser\r\npassword\r\n");
    {
        platform::QtEventLoop loop;
        platform::SystemClock clock;
        tolvane::QtClientSocket socket;
        platform::CredentialProtector protector(
            dir + "/key", platform::CredentialProtector::KeyAccess::OwnerOnly);
        Ignore errors;
        tolvane::TForm1 window({loop, clock, socket, protector, &errors, {}});
        std::size_t sent = 0;
        for (auto _ : state) {
            const auto clicked = Clock::now();
            window.ButtonSend->click();
            ++sent;
            // Spin: a nested wait would add its own timer granularity to the figure.
            Clock::time_point arrived{};
            while (arrived == Clock::time_point{}) {
                QCoreApplication::processEvents();
                const auto connections = sink.connections();
                if (connections.size() == sent) {
                    // Complete once both lines, the login and the packet, are in.
                    std::string data;
                    for (const auto& chunk : connections.back().chunks) {
                        data += chunk.bytes;
                        if (data.find("\r\n", data.find("\r\n") + 2) != std::string::npos) {
                            arrived = chunk.at;
                            break;
                        }
                    }
                }
                if (!errors.last.empty()) {
                    state.SkipWithError(errors.last.c_str());
                    break;
                }
            }
            state.SetIterationTime(std::chrono::duration<double>(arrived - clicked).count());
            // The graceful close finishes outside the measured time.
            while (socket.draining() > 0) {
                QCoreApplication::processEvents();
            }
        }
        window.hide();
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SendToArrival)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
