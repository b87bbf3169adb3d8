// The upload socket over QTcpSocket against real loopback servers. Waits poll for conditions with
// generous limits; "nothing more came" is checked by letting a marker posted after the operation
// run, since every event of the operation was queued before it.
#include "gateway/upload/qt_upload_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/qt_event_loop.h"
#include "tests/support/aprs_sink.h"
#include "tests/support/loopback.h"
#include "tests/support/qt_application.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using testsupport::AprsSink;
using zephrix::QtUploadSocket;

using testsupport::kPatience;
using testsupport::WaitUntil;

// True when a TCP connection to or from `port` is on its way out after an orderly close
// (FIN_WAIT1, FIN_WAIT2, TIME_WAIT, CLOSING, LAST_ACK).
bool OrderlyCloseUnderWay(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // header
    char hexPort[8];
    std::snprintf(hexPort, sizeof hexPort, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const bool ours = local.ends_with(hexPort) || remote.ends_with(hexPort);
        if (ours &&
            (state == "04" || state == "05" || state == "06" || state == "09" || state == "0B")) {
            return true;
        }
    }
    return false;
}

// What the socket told the program, in order, and whether it came inside one of our calls.
struct Recorder {
    std::vector<std::string> events;
    int dataSent = 0;
    int closed = 0;
    int errors = 0;
    bool inCall = false;
    int insideCall = 0;  // events delivered inside connect, setX or sendText
    std::function<void()> onDataSent;

    QtUploadSocket::Handlers handlers() {
        return {[this] {
                    note("sent");
                    ++dataSent;
                    if (onDataSent) {
                        onDataSent();
                    }
                },
                [this] {
                    note("closed");
                    ++closed;
                },
                [this] {
                    note("error");
                    ++errors;
                }};
    }
    void note(const std::string& what) {
        events.push_back(what);
        insideCall += inCall ? 1 : 0;
    }
    // Runs `call` as one of the calls no event may be delivered inside.
    template <typename F>
    void call(F&& f) {
        inCall = true;
        f();
        inCall = false;
    }
};

class QtUploadSocketTest : public ::testing::Test {
protected:
    QtUploadSocketTest() { testsupport::QtApplication(); }

    // Lets every event queued so far run.
    void drain() {
        bool ran = false;
        loop.post([&] { ran = true; });
        WaitUntil([&] { return ran; });
    }
    void configure(const std::string& addr, const std::string& port) {
        rec.call([&] {
            socket.setNoSocksAuthentication();
            socket.setProto("tcp");
            socket.setAddr(addr);
            socket.setPort(port);
        });
    }
    void connectTo(const std::string& addr, const std::string& port) {
        configure(addr, port);
        rec.call([&] { socket.connect(); });
    }

    platform::QtEventLoop loop;
    QtUploadSocket socket;
    Recorder rec;
};

TEST_F(QtUploadSocketTest, DeliversTwoTextsWithOneEventEachAndClosesOnce) {
    AprsSink sink;
    socket.setHandlers(rec.handlers());
    connectTo("127.0.0.1", sink.portText());
    EXPECT_EQ(rec.dataSent, 0) << "the connection event comes later, never inside connect";
    ASSERT_TRUE(WaitUntil([&] { return rec.dataSent == 1; }));
    EXPECT_EQ(socket.state(), QtUploadSocket::State::Connected);

    rec.call([&] { socket.sendText("user N0CALL pass -1 vers Zephrix 1.9.8.0\r\n"); });
    EXPECT_EQ(rec.dataSent, 1) << "send-complete never comes inside the send";
    ASSERT_TRUE(WaitUntil([&] { return rec.dataSent == 2; }));
    rec.call([&] { socket.sendText("N0CALL>APRS,TCPXX*:@140935z\r\n"); });
    ASSERT_TRUE(WaitUntil([&] { return rec.dataSent == 3; }));
    rec.call([&] { socket.sendText(""); });  // queues nothing, no event
    ASSERT_TRUE(sink.waitForConnections(1, kPatience));

    // The bytes must have reached the peer before the close, which drops what is still held.
    ASSERT_TRUE(WaitUntil([&] {
        const auto c = sink.connections();
        return !c.empty() && c[0].data().size() >= 70;
    }));
    socket.close();
    EXPECT_EQ(rec.closed, 1) << "session-closed fires inside close";
    EXPECT_EQ(socket.state(), QtUploadSocket::State::Closed);
    EXPECT_EQ(socket.addr(), "");
    EXPECT_EQ(socket.port(), "");
    EXPECT_EQ(socket.proto(), "tcp");
    socket.close();  // closing a closed socket does nothing
    socket.abort();
    drain();

    ASSERT_TRUE(sink.waitForClosed(1, kPatience));
    EXPECT_EQ(sink.connections()[0].data(),
              "user N0CALL pass -1 vers Zephrix 1.9.8.0\r\nN0CALL>APRS,TCPXX*:@140935z\r\n");
    EXPECT_EQ(rec.events, (std::vector<std::string>{"sent", "sent", "sent", "closed"}));
    EXPECT_EQ(rec.insideCall, 0);
}

TEST_F(QtUploadSocketTest, TwoQuickSendsGiveTwoEvents) {
    AprsSink sink;
    socket.setHandlers(rec.handlers());
    connectTo("127.0.0.1", sink.portText());
    ASSERT_TRUE(WaitUntil([&] { return rec.dataSent == 1; }));
    rec.call([&] {
        socket.sendText("one\r\n");
        socket.sendText("two\r\n");
    });
    ASSERT_TRUE(WaitUntil([&] { return rec.dataSent == 3; }));
    drain();
    EXPECT_EQ(rec.dataSent, 3);
    socket.abort();
    EXPECT_EQ(rec.closed, 1);
}

// A setting is refused (error event, not stored) only when it differs and the socket is open.
TEST_F(QtUploadSocketTest, SettingsChangeOnlyWhileClosed) {
    AprsSink sink;
    socket.setHandlers(rec.handlers());
    rec.call([&] { socket.setAddr("  127.0.0.1 "); });
    EXPECT_EQ(socket.addr(), "127.0.0.1") << "blanks around a setting are trimmed";
    connectTo("127.0.0.1", sink.portText());
    ASSERT_TRUE(WaitUntil([&] { return rec.dataSent == 1; }));

    rec.call([&] {
        socket.setAddr(" 127.0.0.1");     // equal once trimmed: accepted
        socket.setPort(sink.portText());  // equal: accepted
        socket.setProto("tcp");           // equal: accepted
        socket.setAddr("127.0.0.2");      // refused
        socket.setPort("14580");          // refused
        socket.connect();                 // refused: not closed
    });
    EXPECT_EQ(rec.errors, 0) << "errors come later through the queue";
    drain();
    EXPECT_EQ(rec.errors, 3);
    EXPECT_EQ(socket.addr(), "127.0.0.1");
    EXPECT_EQ(socket.port(), sink.portText());
    EXPECT_EQ(socket.state(), QtUploadSocket::State::Connected) << "a refusal leaves the link";
    EXPECT_EQ(rec.closed, 0);
    EXPECT_EQ(rec.insideCall, 0);

    socket.abort();
    EXPECT_EQ(rec.closed, 1);
    rec.call([&] { socket.setAddr("127.0.0.2"); });
    drain();
    EXPECT_EQ(socket.addr(), "127.0.0.2") << "accepted once closed";
    EXPECT_EQ(rec.errors, 3);
}

// Every failure before an attempt is under way: one error event, later; no socket, so no
// session-closed event.
TEST_F(QtUploadSocketTest, FailuresBeforeTheAttemptComeAsOneErrorEvent) {
    AprsSink sink;
    const std::string port = sink.portText();
    const std::string longLabel(64, 'a');  // too long for a name: fails without asking a server
    struct Case {
        const char* what;
        std::string addr;
        std::string port;
        std::string proto;
    };
    const std::vector<Case> cases = {
        {"no address", "", port, "tcp"},
        {"no port", "127.0.0.1", "", "tcp"},
        {"port not a number", "127.0.0.1", "abc", "tcp"},
        {"port zero", "127.0.0.1", "0", "tcp"},
        {"port too big", "127.0.0.1", "65536", "tcp"},
        {"port with a sign", "127.0.0.1", "+" + port, "tcp"},
        {"name that cannot be looked up", longLabel + ".example", port, "tcp"},
        {"IPv6 address", "::1", port, "tcp"},
        {"not tcp", "127.0.0.1", port, "udp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        QtUploadSocket s;
        s.setHandlers(r.handlers());
        r.call([&] {
            s.setProto(c.proto);
            s.setAddr(c.addr);
            s.setPort(c.port);
            s.connect();
        });
        EXPECT_EQ(r.errors, 0);
        drain();
        EXPECT_EQ(r.events, std::vector<std::string>{"error"});
        EXPECT_EQ(s.state(), QtUploadSocket::State::Closed);
        s.abort();  // nothing open: nothing happens
        drain();
        EXPECT_EQ(r.closed, 0);
    }
    EXPECT_TRUE(sink.connections().empty());
}

TEST_F(QtUploadSocketTest, NameIsLookedUpInsideConnect) {
    AprsSink sink;
    socket.setHandlers(rec.handlers());
    connectTo("localhost", sink.portText());
    EXPECT_EQ(socket.state(), QtUploadSocket::State::Connecting);
    ASSERT_TRUE(WaitUntil([&] { return rec.dataSent == 1; }));
    EXPECT_TRUE(sink.waitForConnections(1, kPatience));
    socket.close();
    EXPECT_EQ(rec.errors, 0);
}

TEST_F(QtUploadSocketTest, RefusedAttemptClosesTheSessionOnceWithoutError) {
    AprsSink sink(AprsSink::Mode::Refuse);
    socket.setHandlers(rec.handlers());
    connectTo("127.0.0.1", sink.portText());
    EXPECT_EQ(rec.closed, 0);
    ASSERT_TRUE(WaitUntil([&] { return rec.closed == 1; }));
    drain();
    EXPECT_EQ(rec.events, std::vector<std::string>{"closed"});
    EXPECT_EQ(socket.state(), QtUploadSocket::State::Closed);
    EXPECT_EQ(socket.addr(), "") << "the failed attempt left the closed defaults";
    socket.abort();
    EXPECT_EQ(rec.closed, 1);
    EXPECT_EQ(rec.insideCall, 0);
}

TEST_F(QtUploadSocketTest, NeverAnsweringServerLeavesTheAttemptPendingUntilAborted) {
    AprsSink sink(AprsSink::Mode::NeverAnswer);
    socket.setHandlers(rec.handlers());
    connectTo("127.0.0.1", sink.portText());
    loop.wait(1s);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(socket.state(), QtUploadSocket::State::Connecting);
    rec.call([&] { socket.sendText("too early\r\n"); });
    drain();
    EXPECT_EQ(rec.events, std::vector<std::string>{"error"}) << "not connected: refused";

    socket.abort();
    EXPECT_EQ(rec.closed, 1) << "session-closed fires inside abort";
    drain();
    EXPECT_EQ(rec.closed, 1);
    EXPECT_EQ(rec.dataSent, 0);
}

TEST_F(QtUploadSocketTest, ServerClosingAtOnceEndsTheSessionOnce) {
    AprsSink sink(AprsSink::Mode::CloseAtOnce);
    socket.setHandlers(rec.handlers());
    connectTo("127.0.0.1", sink.portText());
    ASSERT_TRUE(WaitUntil([&] { return rec.closed == 1; }));
    EXPECT_EQ(socket.state(), QtUploadSocket::State::Closed);
    rec.call([&] { socket.sendText("late\r\n"); });
    socket.close();  // already closed for this connection: no second event
    drain();
    EXPECT_EQ(rec.closed, 1);
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.back(), "error") << "a send on a closed socket is refused";
    // The connection may or may not have been seen as made before the close arrived.
    EXPECT_LE(rec.dataSent, 1);
}

TEST_F(QtUploadSocketTest, ServerClosingAfterTheLoginLine) {
    AprsSink sink(AprsSink::Mode::CloseAfterLine);
    socket.setHandlers(rec.handlers());
    connectTo("127.0.0.1", sink.portText());
    ASSERT_TRUE(WaitUntil([&] { return rec.dataSent == 1; }));
    rec.call([&] { socket.sendText("user N0CALL pass -1\r\n"); });
    ASSERT_TRUE(WaitUntil([&] { return rec.closed == 1; }));
    EXPECT_EQ(rec.dataSent, 2) << "the line was handed over before the server closed";
    rec.call([&] { socket.sendText("packet\r\n"); });
    drain();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"sent", "sent", "closed", "error"}));
    EXPECT_EQ(rec.insideCall, 0);
}

// A peer on a plain socket: it either resets the connection after the first line or holds it
// without reading or closing until it is destroyed.
class RawServer {
public:
    enum class Mode { ResetAfterLine, Hold };

    explicit RawServer(Mode mode) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = testsupport::LoopbackAddress();
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 4) != 0) {
            throw std::runtime_error("cannot listen");
        }
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, mode] {
            client_ = ::accept(fd_, nullptr, nullptr);
            if (client_ < 0 || mode == Mode::Hold) {
                return;
            }
            char buffer[256];
            std::string got;
            while (got.find('\n') == std::string::npos) {
                const ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                got.append(buffer, static_cast<std::size_t>(n));
            }
            const linger reset{1, 0};
            ::setsockopt(client_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(client_);
            client_ = -1;
            done_ = true;
        });
    }
    ~RawServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        if (client_ >= 0) {
            ::close(client_);
        }
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }
    bool done() const { return done_; }

private:
    int fd_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

TEST_F(QtUploadSocketTest, ResetConnectionEndsTheSessionOnce) {
    RawServer server(RawServer::Mode::ResetAfterLine);
    socket.setHandlers(rec.handlers());
    connectTo("127.0.0.1", server.portText());
    ASSERT_TRUE(WaitUntil([&] { return rec.dataSent == 1; }));
    rec.call([&] { socket.sendText("user N0CALL pass -1\r\n"); });
    ASSERT_TRUE(WaitUntil([&] { return server.done(); }));
    // Whatever the stack notices first (the reset itself or a send into it) ends the session.
    for (int i = 0; i < 50 && rec.closed == 0; ++i) {
        rec.call([&] { socket.sendText("more\r\n"); });
        loop.wait(20ms);
    }
    ASSERT_EQ(rec.closed, 1);
    socket.abort();
    drain();
    EXPECT_EQ(rec.closed, 1);
    EXPECT_EQ(socket.state(), QtUploadSocket::State::Closed);
    EXPECT_EQ(rec.insideCall, 0);
}

// Lingering on with a zero time-out: close ends the connection at once with a reset. Against a
// peer that never closes, an orderly close would leave our side waiting in FIN_WAIT.
TEST_F(QtUploadSocketTest, CloseLeavesNoConnectionBehind) {
    RawServer server(RawServer::Mode::Hold);
    socket.setHandlers(rec.handlers());
    connectTo("127.0.0.1", server.portText());
    ASSERT_TRUE(WaitUntil([&] { return rec.dataSent == 1; }));
    rec.call([&] { socket.sendText("user N0CALL pass -1\r\n"); });
    ASSERT_TRUE(WaitUntil([&] { return rec.dataSent == 2; }));
    EXPECT_FALSE(OrderlyCloseUnderWay(server.port()));
    socket.close();
    EXPECT_EQ(rec.closed, 1);
    EXPECT_FALSE(OrderlyCloseUnderWay(server.port()));
}

TEST_F(QtUploadSocketTest, ExceptionEscapingAHandlerAbortsTheSocket) {
    AprsSink sink;
    socket.setHandlers(rec.handlers());
    rec.onDataSent = [] { throw std::runtime_error("handler failed"); };
    connectTo("127.0.0.1", sink.portText());
    ASSERT_TRUE(WaitUntil([&] { return rec.closed == 1; }));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"sent", "closed"}));
    EXPECT_EQ(socket.state(), QtUploadSocket::State::Closed);
    EXPECT_TRUE(sink.waitForClosed(1, kPatience));
}

// Events of a connection that was closed before they ran never reach the next connection.
TEST_F(QtUploadSocketTest, EventsOfAClosedConnectionAreDropped) {
    AprsSink sink;
    socket.setHandlers(rec.handlers());
    connectTo("127.0.0.1", sink.portText());
    ASSERT_TRUE(WaitUntil([&] { return rec.dataSent == 1; }));
    rec.call([&] { socket.sendText("line\r\n"); });
    socket.abort();  // the send's event, if already queued, belongs to a dead connection
    connectTo("127.0.0.1", sink.portText());
    ASSERT_TRUE(WaitUntil([&] { return rec.dataSent == 2; }));
    drain();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"sent", "closed", "sent"}));
    socket.close();
}

}  // namespace
