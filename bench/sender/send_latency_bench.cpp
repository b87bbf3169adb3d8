// Time from a click on "Send" to the packet being handled by a loopback APRS-IS sink that answers
// the login as a real server does, with the real window, the real connection object and the Qt
// event loop: straight to the sink, through tinyproxy and through squid (argument 0, 1, 2).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <filesystem>
#include <memory>

#include "platform/credential_protector.h"
#include "platform/error_display.h"
#include "platform/qt_event_loop.h"
#include "sender/session/qt_client_socket.h"
#include "sender/window/tform1.h"
#include "tests/sender/controls.h"
#include "tests/support/aprs_sink.h"
#include "tests/support/http_proxy.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

class Ignore : public platform::ErrorDisplay {
public:
    void showError(const std::string& text) override { last = text; }
    std::string last;
};

void BM_SendToHandled(benchmark::State& state) {
    testsupport::QtApplication();

    const testsupport::TempFolder folder("tolvane-bench");
    const std::string& dir = folder.path();
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    testsupport::WriteWholeFile("wxdata.txt",
                                "Mar 05 2026 07:09\r\n000/000g000t046r000p000P000h72b10132\r\n");

    testsupport::AprsSink sink;
    std::unique_ptr<testsupport::HttpProxy> proxy;
    if (state.range(0) > 0) {
        proxy = std::make_unique<testsupport::HttpProxy>(
            state.range(0) == 1 ? testsupport::HttpProxy::Kind::Tinyproxy
                                : testsupport::HttpProxy::Kind::Squid,
            sink.port());
        if (proxy->port() == 0) {
            state.SkipWithError("the proxy did not start");
            return;
        }
        state.SetLabel(proxy->name());
    } else {
        state.SetLabel("direct");
    }
    testsupport::WriteWholeFile(
        "config.txt",
        "wxdata.txt\r\nfalse\r\n10\r\nfalse\r\n5524.00N\r\n03755.00E\r\n"
        "WX Test\r\n127.0.0.1\r\n" +
            sink.portText() + "\r\nN0CALL\r\n" +
            std::to_string(testsupport::AprsPasscode("N0CALL")) + "\r\nUUDD\r\n" +
            (proxy ? "true" : "false") + "\r\n127.0.0.1\r\n" +
            std::to_string(proxy ? proxy->port() : 3128) + "\r\nfalse\r\nuser\r\npassword\r\n");
    {
        platform::QtEventLoop loop;
        platform::SystemClock clock;
        tolvane::QtClientSocket socket;
        platform::CredentialProtector protector(
            dir + "/key", platform::CredentialProtector::KeyAccess::OwnerOnly);
        Ignore errors;
        tolvane::TForm1 window({loop, clock, socket, protector, &errors, {}, {}});
        QPushButton* send = sendertest::Control<QPushButton>(window, "ButtonSend");
        const QTextDocument* log = sendertest::Control<QPlainTextEdit>(window, "Memo1")->document();
        std::size_t sent = 0;
        for (auto _ : state) {
            const auto clicked = Clock::now();
            send->click();
            ++sent;
            // Spin: a nested wait would add its own timer granularity to the figure.
            Clock::time_point handled{};
            while (handled == Clock::time_point{}) {
                QCoreApplication::processEvents();
                const auto connections = sink.connections();
                // Complete once the server has handled both lines, the login and the packet.
                if (connections.size() == sent && connections.back().handledAt.size() >= 2) {
                    handled = connections.back().handledAt[1];
                }
                if (!errors.last.empty()) {
                    state.SkipWithError(errors.last.c_str());
                    break;
                }
            }
            if (handled == Clock::time_point{}) {
                break;  // skipped with the error; no figure, and no session to wait for
            }
            state.SetIterationTime(std::chrono::duration<double>(handled - clicked).count());
            // The session's settle and close come outside the measured time.
            while (log->lastBlock().text() != QStringLiteral("Disconnect")) {
                QCoreApplication::processEvents();
            }
        }
        window.hide();
    }
    std::filesystem::current_path(previous);
}
BENCHMARK(BM_SendToHandled)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
