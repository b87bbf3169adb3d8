// Whole sends from the window over real loopback TCP: straight to a sink that greets first and
// reads slowly, and through a real HTTP proxy (tinyproxy) started for the test.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "sender/session/qt_client_socket.h"
#include "tests/sender/sender_test_support.h"
#include "tests/support/aprs_sink.h"

namespace {

using namespace sendertest;
using testsupport::AprsSink;
using Lines = std::vector<std::string>;

constexpr char kLogin[] = "user N0CALL pass 24680 vers Tolvane v1 filter /\r\n";
constexpr char kPacket[] = "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_000/000g000t046WX Test\r\n";
constexpr char kLoginLog[] = "user N0CALL pass *SECRET* vers Tolvane v1 filter /";

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Debian's tinyproxy on 127.0.0.1, on a port from the system, allowed to tunnel only to one port.
class TinyProxy {
public:
    explicit TinyProxy(int connectPort) {
        char pattern[] = "/tmp/tolvane-proxy-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        // The port is asked of the system, then handed to tinyproxy; another taker in between
        // is met by trying again.
        for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
            start(FreePort(), connectPort);
        }
    }
    ~TinyProxy() {
        stop();
        std::filesystem::remove_all(dir_);
    }
    int port() const { return port_; }
    std::string log() const { return ReadFile(dir_ + "/log"); }

private:
    void start(int port, int connectPort) {
        const std::string conf = dir_ + "/tinyproxy.conf";
        WriteFile(conf, "Port " + std::to_string(port) +
                            "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\nAllow 127.0.0.1\n"
                            "ConnectPort " +
                            std::to_string(connectPort) + "\nLogLevel Info\n");
        const std::string log = dir_ + "/log";
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execlp("tinyproxy", "tinyproxy", "-d", "-c", conf.c_str(), nullptr);
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;  // it could not start (the port was taken): try another
            }
            if (Accepts(port)) {
                port_ = port;
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        stop();
    }
    void stop() {
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

class EndToEndTest : public ::testing::Test {
protected:
    // The window as a user would leave it: server and proxy on loopback, a real pass.
    tolvane::TForm1& create(int serverPort, int proxyPort, bool useProxy) {
        Lines lines = DefaultConfigLines();
        lines[7] = "127.0.0.1";
        lines[8] = std::to_string(serverPort);
        lines[9] = "N0CALL";
        lines[10] = "24680";
        lines[12] = useProxy ? "true" : "false";
        lines[13] = "127.0.0.1";
        lines[14] = std::to_string(proxyPort);
        WriteConfig(lines);
        WriteFile("wxdata.txt", "Mar 05 2026 07:09\r\n000/000g000t046\r\n");
        return harness.create(socket);
    }
    bool sessionLogged(tolvane::TForm1& w) {
        return WaitFor(
            [&] { return w.logLines().size() >= 7 || !harness.errors.messages.empty(); });
    }
    static Lines expectedLog(const std::string& first) {
        return {first,     "IP address = 127.0.0.1",  "Connected", "Send login information",
                kLoginLog, "ClientSocket1Disconnect", "Disconnect"};
    }

    // Declared first, so that the window goes before the objects it uses.
    tolvane::QtClientSocket socket;
    WindowHarness harness;
};

TEST_F(EndToEndTest, DirectTheLoginAndThePacketArriveAtASlowServer) {
    AprsSink sink(AprsSink::Mode::Accept, "# aprsc 2.1.19-g730c5c0\r\n", 500ms);
    tolvane::TForm1& w = create(sink.port(), 1, false);
    w.ButtonSend->click();
    ASSERT_TRUE(sessionLogged(w));
    EXPECT_EQ(w.logLines(), expectedLog("Direct connect to 127.0.0.1"));
    ASSERT_TRUE(sink.waitForClosed(1, 30s));
    const auto connections = sink.connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].data(), std::string(kLogin) + kPacket);
    EXPECT_FALSE(connections[0].reset);
    ASSERT_TRUE(WaitFor([&] { return socket.draining() == 0; }));
    EXPECT_EQ(w.logLines().size(), 7u) << "nothing of the server's greeting reaches the log";
    EXPECT_TRUE(harness.errors.messages.empty());
}

TEST_F(EndToEndTest, TheProxyRequestGoesFirstWithoutWaitingForAnAnswer) {
    // A sink in the proxy's place records exactly what a proxy would be sent.
    AprsSink proxy(AprsSink::Mode::Accept, "", 200ms);
    tolvane::TForm1& w = create(14580, proxy.port(), true);
    w.ButtonSend->click();
    ASSERT_TRUE(sessionLogged(w));
    EXPECT_EQ(w.logLines(), expectedLog("Connect to proxy 127.0.0.1"));
    ASSERT_TRUE(proxy.waitForClosed(1, 30s));
    EXPECT_EQ(proxy.connections()[0].data(),
              std::string("CONNECT 127.0.0.1:14580 HTTP/1.1\r\n\r\n") + kLogin + kPacket);
}

TEST_F(EndToEndTest, ThroughARealHttpProxyTheServerGetsTheLoginAndThePacket) {
    AprsSink sink(AprsSink::Mode::Accept, "# aprsc 2.1.19-g730c5c0\r\n", 500ms);
    TinyProxy proxy(sink.port());
    ASSERT_NE(proxy.port(), 0) << "tinyproxy did not start:\n" << proxy.log();
    tolvane::TForm1& w = create(sink.port(), proxy.port(), true);
    w.ButtonSend->click();
    ASSERT_TRUE(sessionLogged(w));
    EXPECT_EQ(w.logLines(), expectedLog("Connect to proxy 127.0.0.1"));
    ASSERT_TRUE(sink.waitForClosed(1, 30s)) << proxy.log();
    const auto connections = sink.connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].data(), std::string(kLogin) + kPacket) << proxy.log();
    EXPECT_NE(proxy.log().find("CONNECT 127.0.0.1:" + sink.portText() + " HTTP/1.1"),
              std::string::npos)
        << proxy.log();
    ASSERT_TRUE(WaitFor([&] { return socket.draining() == 0; }));
    EXPECT_EQ(w.logLines().size(), 7u) << "nothing of the proxy's answer reaches the log";
    EXPECT_TRUE(harness.errors.messages.empty());
    // The proxy could hand us its answer: we were still reading, not gone with a reset.
    EXPECT_EQ(proxy.log().find("Broken pipe"), std::string::npos) << proxy.log();
    EXPECT_EQ(proxy.log().find("reset by peer"), std::string::npos) << proxy.log();
}

TEST_F(EndToEndTest, ARefusedConnectionShowsTheAsynchronousError) {
    AprsSink sink(AprsSink::Mode::Refuse);
    tolvane::TForm1& w = create(sink.port(), 1, false);
    w.ButtonSend->click();
    ASSERT_TRUE(WaitFor([&] { return !harness.errors.messages.empty(); }));
    EXPECT_EQ(harness.errors.messages, Lines{"Asynchronous socket error 10061."});
    EXPECT_EQ(w.logLines(), (Lines{"Direct connect to 127.0.0.1", "IP address = 127.0.0.1"}));
    // The next send opens a new connection.
    harness.errors.messages.clear();
    AprsSink server;
    w.EditPort->setText(QString::fromStdString(server.portText()));
    w.ButtonSend->click();
    ASSERT_TRUE(WaitFor([&] { return w.logLines().size() == 2 + 7; }));
    ASSERT_TRUE(server.waitForClosed(1, 30s));
    EXPECT_EQ(server.connections()[0].data(), std::string(kLogin) + kPacket);
}

}  // namespace
