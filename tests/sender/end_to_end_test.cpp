// Whole sends from the window over real loopback TCP to an APRS-IS sink as strict as a real
// server (it answers the login and drops a client that is gone before it handles the packet):
// straight, and through Debian's tinyproxy and squid, each started once for this program and
// allowed to tunnel only to the sink's port.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "sender/session/qt_client_socket.h"
#include "tests/sender/controls.h"
#include "tests/sender/sender_test_support.h"
#include "tests/support/aprs_sink.h"
#include "tests/support/http_proxy.h"

namespace {

using namespace sendertest;
using testsupport::AprsPasscode;
using testsupport::AprsSink;
using testsupport::HttpProxy;
using Lines = std::vector<std::string>;

constexpr char kLoginLog[] = "user N0CALL pass *SECRET* vers Tolvane v1 filter /";
constexpr char kVerified[] = "# logresp N0CALL verified, server T2LOOP";

std::string Login(const std::string& pass) {
    return "user N0CALL pass " + pass + " vers Tolvane v1 filter /\r\n";
}

std::string Packet(const std::string& weather) {
    return "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_" + weather + "WX Test\r\n";
}

enum class Route { Direct, Tinyproxy, Squid };

std::string RouteName(const ::testing::TestParamInfo<Route>& info) {
    switch (info.param) {
        case Route::Direct:
            return "Direct";
        case Route::Tinyproxy:
            return "Tinyproxy";
        case Route::Squid:
            return "Squid";
    }
    return "";
}

class EndToEndTest : public ::testing::Test {
protected:
    // The sink reads a moment after its greeting, as a busy server does: the login and the
    // packet then arrive together, and the packet is handled only if the login's answer could be
    // written.
    static void SetUpTestSuite() {
        sink_ = new AprsSink(AprsSink::Mode::Accept, "# aprsc 2.1.19-g730c5c0\r\n", 200ms);
    }
    static void TearDownTestSuite() {
        delete std::exchange(squid_, nullptr);
        delete std::exchange(tinyproxy_, nullptr);
        delete std::exchange(sink_, nullptr);
    }

    // Each proxy starts when a test first needs it and serves the rest of the program.
    static HttpProxy* proxyFor(Route route) {
        if (route == Route::Direct) {
            return nullptr;
        }
        HttpProxy*& proxy = route == Route::Squid ? squid_ : tinyproxy_;
        if (proxy == nullptr) {
            proxy = new HttpProxy(
                route == Route::Squid ? HttpProxy::Kind::Squid : HttpProxy::Kind::Tinyproxy,
                sink_->port());
        }
        return proxy;
    }

    // The window as a user would leave it: server and proxy on loopback, the call's real pass.
    tolvane::TForm1& create(Route route, int serverPort) {
        Lines lines = DefaultConfigLines();
        lines[7] = "127.0.0.1";
        lines[8] = std::to_string(serverPort);
        lines[9] = "N0CALL";
        lines[10] = std::to_string(AprsPasscode("N0CALL"));
        if (HttpProxy* proxy = proxyFor(route)) {
            lines[12] = "true";
            lines[13] = "127.0.0.1";
            lines[14] = std::to_string(proxy->port());
        }
        WriteConfig(lines);
        WriteFile("wxdata.txt", "Mar 05 2026 07:09\r\n000/000g000t046\r\n");
        return harness.create(socket);
    }
    static std::string firstLine(Route route) {
        return route == Route::Direct ? "Direct connect to 127.0.0.1"
                                      : "Connect to proxy 127.0.0.1";
    }
    // Sends once and waits until the session has closed, or an error was shown.
    bool send(tolvane::TForm1& w) {
        const std::size_t before = w.logLines().size();
        const std::size_t errors = harness.errors.messages.size();
        Control<QPushButton>(w, "ButtonSend")->click();
        return WaitUntil([&] {
            const Lines log = w.logLines();
            return (log.size() > before && log.back() == "Disconnect") ||
                   harness.errors.messages.size() > errors;
        });
    }
    // The sink's connection made after the first `before`, once it has ended.
    static AprsSink::Connection connectionAfter(std::size_t before) {
        EXPECT_TRUE(sink_->waitForClosed(before + 1, 30s));
        const auto all = sink_->connections();
        return all.size() > before ? all[before] : AprsSink::Connection{};
    }

    static AprsSink* sink_;
    static HttpProxy* tinyproxy_;
    static HttpProxy* squid_;

    // Declared first, so that the window goes before the objects it uses.
    tolvane::QtClientSocket socket;
    WindowHarness harness;
};

AprsSink* EndToEndTest::sink_ = nullptr;
HttpProxy* EndToEndTest::tinyproxy_ = nullptr;
HttpProxy* EndToEndTest::squid_ = nullptr;

class EveryRouteTest : public EndToEndTest, public ::testing::WithParamInterface<Route> {};

TEST_P(EveryRouteTest, EveryPacketOfSeveralSendsInARowIsHandledWhole) {
    const Route route = GetParam();
    if (HttpProxy* proxy = proxyFor(route)) {
        ASSERT_NE(proxy->port(), 0) << proxy->name() << " did not start:\n" << proxy->log();
    }
    tolvane::TForm1& w = create(route, sink_->port());
    const std::string pass = std::to_string(AprsPasscode("N0CALL"));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string weather = "00" + std::to_string(i) + "/000g000t046";
        WriteFile("wxdata.txt", "Mar 05 2026 07:09\r\n" + weather + "\r\n");
        const std::size_t before = sink_->connections().size();
        const std::size_t logBefore = w.logLines().size();
        ASSERT_TRUE(send(w));
        const Lines log = w.logLines();
        EXPECT_EQ(Lines(log.begin() + static_cast<std::ptrdiff_t>(logBefore), log.end()),
                  (Lines{firstLine(route), "IP address = 127.0.0.1", "Connected",
                         "Send login information", kLoginLog, kVerified, "ClientSocket1Disconnect",
                         "Disconnect"}));
        const AprsSink::Connection c = connectionAfter(before);
        EXPECT_EQ(c.delivered(), Login(pass) + Packet(weather))
            << (proxyFor(route) ? proxyFor(route)->log() : "");
        EXPECT_FALSE(c.dropped);
    }
    EXPECT_TRUE(harness.errors.messages.empty());
    if (HttpProxy* proxy = proxyFor(route)) {
        EXPECT_NE(proxy->log().find("CONNECT 127.0.0.1:" + sink_->portText()), std::string::npos)
            << proxy->log();
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, EveryRouteTest,
                         ::testing::Values(Route::Direct, Route::Tinyproxy, Route::Squid),
                         RouteName);

class ProxyRouteTest : public EndToEndTest, public ::testing::WithParamInterface<Route> {};

TEST_P(ProxyRouteTest, AProxyRefusingThePortShowsItsRefusalAndClaimsNoSuccess) {
    HttpProxy* proxy = proxyFor(GetParam());
    ASSERT_NE(proxy->port(), 0) << proxy->name() << " did not start:\n" << proxy->log();
    AprsSink elsewhere;  // a server the proxy may not tunnel to
    tolvane::TForm1& w = create(GetParam(), elsewhere.port());
    ASSERT_TRUE(send(w));
    ASSERT_EQ(harness.errors.messages.size(), 1u);
    const std::string& message = harness.errors.messages[0];
    EXPECT_EQ(message.rfind("The proxy refused the connection: HTTP/1.", 0), 0u) << message;
    EXPECT_NE(message.find(" 403 "), std::string::npos) << message;
    const Lines log = w.logLines();
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[5].rfind("Proxy answer: HTTP/1.", 0), 0u) << log[5];
    EXPECT_NE(log[5].find(" 403 "), std::string::npos) << log[5];
    EXPECT_EQ(log[6], "ClientSocket1Disconnect");
    EXPECT_EQ(elsewhere.connections().size(), 0u);
}

// The proxies of the tests tunnel to 127.0.0.1 alone: another address, even on the sink's port,
// is refused by the proxy itself, before it would try to reach it.
TEST_P(ProxyRouteTest, AProxyRefusingTheAddressShowsItsRefusal) {
    HttpProxy* proxy = proxyFor(GetParam());
    ASSERT_NE(proxy->port(), 0) << proxy->name() << " did not start:\n" << proxy->log();
    tolvane::TForm1& w = create(GetParam(), sink_->port());
    Control<QLineEdit>(w, "EditServer")->setText(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(send(w));
    ASSERT_EQ(harness.errors.messages.size(), 1u);
    const std::string& message = harness.errors.messages[0];
    EXPECT_EQ(message.rfind("The proxy refused the connection: HTTP/1.", 0), 0u) << message;
    EXPECT_NE(message.find(" 403 "), std::string::npos) << message;
    EXPECT_EQ(sink_->connections().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Proxies, ProxyRouteTest, ::testing::Values(Route::Tinyproxy, Route::Squid),
                         RouteName);

TEST_F(EndToEndTest, AWrongPassShowsTheServersUnverifiedAnswer) {
    tolvane::TForm1& w = create(Route::Direct, sink_->port());
    Control<QLineEdit>(w, "EditAPRSPass")->setText(QStringLiteral("24680"));
    ASSERT_TRUE(send(w));
    const Lines log = w.logLines();
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[5], "# logresp N0CALL unverified, server T2LOOP");
    EXPECT_EQ(Control<QPlainTextEdit>(w, "Memo1")->toPlainText().indexOf(QStringLiteral("24680")),
              -1);
}

TEST_F(EndToEndTest, EightBitTextsReachTheWireAndConfigByteForByte) {
    // 0xB0 and 0xE9 as older weather programs write them, and a UTF-8 degree sign: each byte
    // stands for itself.
    const std::string weather =
        "000/000g000t046 \xB0"
        "F \xE9t\xC3\xA9 \xC2\xB0";
    const std::string comment = "Caf\xE9 \xB0 \xC3\xA9";
    WriteFile("wxdata.txt", "Mar 05 2026 07:09\r\n" + weather + "\r\n");
    Lines lines = DefaultConfigLines();
    lines[6] = comment;
    lines[7] = "127.0.0.1";
    lines[8] = sink_->portText();
    lines[9] = "N0CALL";
    lines[10] = std::to_string(AprsPasscode("N0CALL"));
    WriteConfig(lines);
    tolvane::TForm1& again = harness.create(socket);
    const std::size_t before = sink_->connections().size();
    ASSERT_TRUE(send(again));
    const AprsSink::Connection c = connectionAfter(before);
    EXPECT_EQ(c.delivered(), Login(lines[10]) + "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_" +
                                 weather + comment + "\r\n");
    ASSERT_TRUE(again.close());
    const std::string saved = ReadWholeFile("config.txt");
    EXPECT_NE(saved.find("\r\n" + comment + "\r\n"), std::string::npos) << saved;
}

TEST_F(EndToEndTest, ALineOfSeveralMegabytesIsShownInPartAndSentWhole) {
    tolvane::TForm1& w = create(Route::Direct, sink_->port());
    const std::string weather = "000/000g000t046" + std::string(6 << 20, 'x');
    WriteFile("wxdata.txt", "Mar 05 2026 07:09\r\n" + weather + "\r\n");
    const std::size_t before = sink_->connections().size();
    ASSERT_TRUE(send(w));
    // The label lays out a bounded start only, so the window does not stall on it.
    EXPECT_LE(Control<QLabel>(w, "Label7")->text().size(), 1001);
    EXPECT_EQ(Control<QLabel>(w, "Label7")->text().left(15), QStringLiteral("000/000g000t046"));
    const AprsSink::Connection c = connectionAfter(before);
    // What a real server does with a line this long is its own affair (a server may well refuse
    // it); what is asserted is that every byte of it went out, as one line after the login.
    ASSERT_FALSE(c.handled.empty());
    EXPECT_TRUE(c.data() == c.handled[0] + Packet(weather)) << "the packet is not whole";
    EXPECT_TRUE(harness.errors.messages.empty());
}

TEST_F(EndToEndTest, ARefusedConnectionShowsTheAsynchronousError) {
    AprsSink refusing(AprsSink::Mode::Refuse);
    tolvane::TForm1& w = create(Route::Direct, refusing.port());
    Control<QPushButton>(w, "ButtonSend")->click();
    ASSERT_TRUE(WaitUntil([&] { return !harness.errors.messages.empty(); }));
    EXPECT_EQ(harness.errors.messages, Lines{"Asynchronous socket error 10061."});
    EXPECT_EQ(w.logLines(), (Lines{"Direct connect to 127.0.0.1", "IP address = 127.0.0.1"}));
    // The next send opens a new connection.
    harness.errors.messages.clear();
    Control<QLineEdit>(w, "EditPort")->setText(QString::fromStdString(sink_->portText()));
    const std::size_t before = sink_->connections().size();
    ASSERT_TRUE(send(w));
    EXPECT_EQ(w.logLines().size(), 2u + 8u);
    EXPECT_EQ(connectionAfter(before).delivered(),
              Login(std::to_string(AprsPasscode("N0CALL"))) + Packet("000/000g000t046"));
}

}  // namespace
