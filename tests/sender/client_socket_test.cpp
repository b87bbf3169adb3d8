// The connection object over Qt against real loopback peers: events come later through the event
// queue, failures keep their Winsock numbers, and a close delivers what was sent even when the
// peer's greeting was never read.
#include "sender/session/qt_client_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <thread>

#include "tests/sender/sender_test_support.h"
#include "tests/support/aprs_sink.h"
#include "tests/support/loopback.h"

namespace {

using namespace std::chrono_literals;
using sendertest::RunEvents;
using sendertest::WaitUntil;
using testsupport::AprsSink;
using tolvane::QtClientSocket;

// A peer the sink cannot play: it holds a connection open after our side has closed, or resets it.
class RawPeer {
public:
    // HoldOpen reads until our side ends its data, then keeps its own side open until the peer is
    // destroyed. ResetOnGo waits for go() and then aborts the connection.
    enum class Mode { HoldOpen, ResetOnGo };

    // The port comes from getsockname after bind, so port_ is the port actually bound, not merely
    // the one that was asked for. The thread starts last, once the socket is listening and port_
    // is set.
    explicit RawPeer(Mode mode) : mode_(mode) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = testsupport::LoopbackAddress();
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(listenFd_, 4);
        thread_ = std::thread([this] { run(); });
    }
    // stop_ is set before the join so that run's polling loops, which check it every few
    // milliseconds, return. The join comes before the listening socket is closed, so the thread
    // never uses a closed descriptor.
    ~RawPeer() {
        stop_ = true;
        thread_.join();
        ::close(listenFd_);
    }
    int port() const { return port_; }
    // These flags are atomics because the test thread and the peer thread both touch them.
    void go() { go_ = true; }
    bool reset() const { return reset_; }
    bool sawEndOfData() const { return sawEnd_; }

private:
    // Only one connection is accepted. Polling in 20 ms steps lets a stop end the wait even when
    // no client ever connects.
    void run() {
        pollfd p{listenFd_, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 20) == 0) {
        }
        if (stop_) {
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (mode_ == Mode::ResetOnGo) {
            while (!stop_ && !go_) {
                std::this_thread::sleep_for(2ms);
            }
            // Linger on with a zero timeout makes close abort the connection with a reset instead
            // of an orderly end. reset_ is set only after close, so a true value means the reset
            // has been sent.
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            ::close(fd);
            reset_ = true;
            return;
        }
        char buffer[256];
        while (!stop_) {
            pollfd r{fd, POLLIN, 0};
            if (::poll(&r, 1, 20) > 0) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                // A recv of 0 means our side's orderly end has arrived; any data read before it is
                // discarded.
                if (n == 0) {
                    sawEnd_ = true;
                    break;  // our side is done; this peer keeps its own side open
                }
            }
        }
        // The descriptor stays open until the destructor, so only our side has closed while the
        // test runs.
        while (!stop_) {
            std::this_thread::sleep_for(5ms);
        }
        ::close(fd);
    }

    Mode mode_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> go_{false};
    std::atomic<bool> reset_{false};
    std::atomic<bool> sawEnd_{false};
};

class QtClientSocketTest : public ::testing::Test {
protected:
    // The application must exist before any socket is made, since the socket's events come through
    // its event queue.
    void SetUp() override { sendertest::EnsureApp(); }

    // Each handler appends one string to events in the order it runs, and errors carry their code,
    // so a whole run can be compared as a single list.
    void attach(QtClientSocket& socket) {
        socket.setHandlers({
            .connected = [this] { events.push_back("connected"); },
            .disconnected = [this] { events.push_back("disconnected"); },
            .read = [this] { events.push_back("read"); },
            .error = [this](int code) { events.push_back("error " + std::to_string(code)); },
        });
    }
    // Address and port are set before open.
    void start(QtClientSocket& socket, int port) {
        socket.setAddress("127.0.0.1");
        socket.setPort(port);
        socket.open();
    }
    bool saw(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    std::vector<std::string> events;
};

// A connection with unread bytes in the receive buffer is the case where a plain close turns into
// a reset, as the later test shows; here close must still deliver everything in an orderly way.
TEST_F(QtClientSocketTest, CloseDeliversEverythingAlthoughTheGreetingWasNeverRead) {
    // The sink greets at once and reads only after a while, as a busy server does.
    AprsSink sink(AprsSink::Mode::Accept, "# aprsc 2.1.19-g730c5c0\r\n", 300ms);
    QtClientSocket socket;
    const std::string bytes =
        "user CALL pass -1 vers Tolvane v1 filter /\r\nUUDD>APRS,TCPIP*:x\r\n";
    std::vector<std::string> duringClose;
    socket.setHandlers({
        // As a send does: write and close within the established event, nothing read.
        .connected =
            [&] {
                events.push_back("connected");
                // Let the greeting land unread in our receive buffer first.
                sink.waitForConnections(1, 5s);
                std::this_thread::sleep_for(20ms);
                EXPECT_EQ(socket.sendText(bytes), static_cast<int>(bytes.size()));
                socket.close();
                // Copying events at this point shows which handlers ran before close returned.
                duringClose = events;
                EXPECT_FALSE(socket.active());
            },
        .disconnected = [this] { events.push_back("disconnected"); },
        .read = [this] { events.push_back("read"); },
        .error = [this](int code) { events.push_back("error " + std::to_string(code)); },
    });
    start(socket, sink.port());
    // open returns before any handler has run, so every event comes later through the event queue.
    EXPECT_TRUE(events.empty()) << "nothing happens inside open()";
    ASSERT_TRUE(WaitUntil([&] { return saw("connected"); }));
    EXPECT_EQ(duringClose, (std::vector<std::string>{"connected", "disconnected"}))
        << "the disconnect event runs inside close()";

    ASSERT_TRUE(sink.waitForClosed(1, 20s));
    const auto connections = sink.connections();
    ASSERT_EQ(connections.size(), 1u);
    // The sink got every byte, and the connection ended without a reset and without dropped lines.
    EXPECT_EQ(connections[0].delivered(), bytes);
    EXPECT_FALSE(connections[0].reset);
    EXPECT_FALSE(connections[0].dropped);
    RunEvents(50ms);
    // After 50 ms of event processing the list is unchanged, so a queued read of the greeting was
    // not delivered after the close.
    EXPECT_EQ(events, duringClose) << "nothing arrives after the close, the greeting included";
}

// A refused connect brings only an error event carrying 10061, with no connected or disconnected
// event, and the socket is inactive afterwards.
TEST_F(QtClientSocketTest, ARefusedConnectIsAnEventWithTheWinsockNumber) {
    AprsSink sink(AprsSink::Mode::Refuse);
    QtClientSocket socket;
    attach(socket);
    start(socket, sink.port());
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(WaitUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"error 10061"});
    EXPECT_FALSE(socket.active());
}

TEST_F(QtClientSocketTest, APortOutsideTheRangeIsNotCutTo16Bits) {
    AprsSink sink;
    QtClientSocket socket;
    attach(socket);
    // Cut to 16 bits, the sink's port plus 65536 would equal the sink's port and the connect would
    // reach it. Instead the port is rejected with 10049, and the sink sees no connection.
    start(socket, sink.port() + 65536);
    ASSERT_TRUE(WaitUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"error 10049"});
    EXPECT_EQ(sink.connections().size(), 0u);
}

TEST_F(QtClientSocketTest, AnAbandonedAttemptLeavesNoEventAndTheNextOneWorks) {
    AprsSink silent(AprsSink::Mode::NeverAnswer);
    AprsSink sink;
    QtClientSocket socket;
    attach(socket);
    // The silent sink never answers, so the attempt stays pending and the socket stays active.
    start(socket, silent.port());
    EXPECT_TRUE(socket.active());
    RunEvents(100ms);
    // Address and port cannot be changed while the socket is active.
    EXPECT_THROW(socket.setAddress("127.0.0.2"), platform::AppError);
    EXPECT_THROW(socket.setPort(1), platform::AppError);
    // abandon drops the pending attempt without any event, so the next open on the same object
    // starts clean and its first event is its own connected.
    socket.abandon();
    EXPECT_FALSE(socket.active());
    start(socket, sink.port());
    ASSERT_TRUE(WaitUntil([&] { return saw("connected"); }));
    EXPECT_EQ(events.front(), "connected");
    socket.close();
    ASSERT_TRUE(sink.waitForClosed(1, 20s));
}

// A send before any open, then one while the attempt is pending: each outcome and whether the
// connection object is still active after it.
std::vector<std::string> SendsWithoutAConnection(tolvane::ClientSocket& socket, int port) {
    // Outcomes are recorded in this order: send before open, active state, send during the pending
    // attempt, active state. A failed send records its code and message.
    std::vector<std::string> outcome;
    const auto send = [&] {
        try {
            socket.sendText("x");
            outcome.push_back("sent");
        } catch (const tolvane::SocketError& e) {
            outcome.push_back(std::to_string(e.code()) + " " + e.what());
        }
        outcome.push_back(socket.active() ? "active" : "inactive");
    };
    send();
    socket.setAddress("127.0.0.1");
    socket.setPort(port);
    socket.open();
    send();
    return outcome;
}

TEST_F(QtClientSocketTest, ASendWithoutAnEstablishedConnectionRaisesNotConnected) {
    AprsSink sink(AprsSink::Mode::NeverAnswer);
    QtClientSocket socket;
    attach(socket);
    const std::vector<std::string> outcome = SendsWithoutAConnection(socket, sink.port());
    // Both sends fail with 10057 and a message naming the send call.
    ASSERT_EQ(outcome.size(), 4u);
    for (const std::size_t i : {0u, 2u}) {
        EXPECT_TRUE(std::regex_match(
            outcome[i], std::regex("10057 Windows socket error: .+ \\(10057\\), on API 'send'")))
            << outcome[i];
    }
    EXPECT_EQ(outcome[1], "inactive");
    // A send during a pending attempt fails and also drops the attempt.
    EXPECT_EQ(outcome[3], "inactive") << "the pending attempt is dropped";
    RunEvents(100ms);
    EXPECT_TRUE(events.empty()) << "nor does the dropped attempt bring an event";

    // The scripted connection object the session's tests use answers the same.
    sendertest::ScriptedClientSocket scripted;
    // The scripted socket must give the identical list, so session tests built on it see what the
    // Qt socket does.
    EXPECT_EQ(SendsWithoutAConnection(scripted, sink.port()), outcome);
}

TEST_F(QtClientSocketTest, DataAndThePeersCloseComeAsEventsWhileOpen) {
    // The sink sends the banner, then closes once it has received one line.
    AprsSink sink(AprsSink::Mode::CloseAfterLine, "# banner\r\n");
    QtClientSocket socket;
    attach(socket);
    start(socket, sink.port());
    ASSERT_TRUE(WaitUntil([&] { return saw("read"); }));
    // The read event comes first, then readAll returns the banner. Our line makes the sink close,
    // which arrives as a disconnected event and leaves the socket inactive.
    EXPECT_EQ(socket.readAll(), "# banner\r\n");
    socket.sendText("one line\r\n");
    ASSERT_TRUE(WaitUntil([&] { return saw("disconnected"); }));
    EXPECT_FALSE(socket.active());
    EXPECT_EQ(events.front(), "connected");
    EXPECT_EQ(events.back(), "disconnected");
}

TEST_F(QtClientSocketTest, CloseEndsTheConnectionInOrderAtOnce) {
    RawPeer peer(RawPeer::Mode::HoldOpen);
    QtClientSocket socket;
    attach(socket);
    start(socket, peer.port());
    ASSERT_TRUE(WaitUntil([&] { return saw("connected"); }));
    socket.sendText("x\r\n");
    // With nothing unread, close ends the connection in order. The peer's recv of 0 shows an
    // orderly end, not a reset, and the socket is inactive as soon as close returns.
    socket.close();
    EXPECT_FALSE(socket.active());
    EXPECT_TRUE(WaitUntil([&] { return peer.sawEndOfData(); }))
        << "no orderly end reached the peer";
}

// Why a client must not close over bytes it has not read: the close becomes a reset, the server's
// answer to the login cannot be written, and the packet read together with the login is lost.
TEST_F(QtClientSocketTest, AServerDropsTheLinesOfAClientThatResetBeforeItsLoginWasAnswered) {
    AprsSink sink(AprsSink::Mode::Accept, "# aprsc 2.1.19-g730c5c0\r\n", 300ms);
    // A plain socket, not QtClientSocket, closes the connection while the greeting is still
    // unread.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = testsupport::LoopbackAddress(sink.port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    pollfd banner{fd, POLLIN, 0};
    // The greeting is readable, so closing now leaves it unread in the receive buffer.
    ASSERT_EQ(::poll(&banner, 1, 10000), 1);  // the greeting waits, unread
    const std::string bytes = "user N0CALL pass " +
                              std::to_string(testsupport::AprsPasscode("N0CALL")) +
                              " vers Tolvane v1 filter /\r\nUUDD>APRS,TCPIP*:x\r\n";
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    ASSERT_TRUE(sink.waitForClosed(1, 20s));
    const auto c = sink.connections()[0];
    EXPECT_EQ(c.delivered().find("UUDD>"), std::string::npos) << c.delivered();
    // The packet sent with the login never reaches the sink's delivered text, and the sink marks
    // the connection as dropped or reset.
    EXPECT_TRUE(c.dropped || c.reset);
}

// Events are cleared after connected, so only what the failed send triggers is left to compare.
TEST_F(QtClientSocketTest, AFailedSendClosesRunsTheDisconnectEventAndRaises) {
    RawPeer peer(RawPeer::Mode::ResetOnGo);
    QtClientSocket socket;
    attach(socket);
    start(socket, peer.port());
    ASSERT_TRUE(WaitUntil([&] { return saw("connected"); }));
    events.clear();
    // From here on no events are processed, so only the send can notice the reset.
    peer.go();
    // Waits up to 2000 × 5 ms, ten seconds, for the peer to send the reset.
    for (int i = 0; i < 2000 && !peer.reset(); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(peer.reset());
    std::string message;
    int code = 0;
    // A send can still succeed locally before the reset is noticed, so it is retried up to 400
    // times, 5 ms apart, until one throws.
    for (int i = 0; i < 400 && message.empty(); ++i) {
        try {
            socket.sendText("x");
            std::this_thread::sleep_for(5ms);
        } catch (const tolvane::SocketError& e) {
            message = e.what();
            code = e.code();
        }
    }
    EXPECT_EQ(code, 10054);
    EXPECT_TRUE(std::regex_match(message,
                                 std::regex("Windows socket error: .+ \\(10054\\), on API 'send'")))
        << message;
    // With no events processed, a disconnected event here can only have run inside the failing
    // send, and the socket is inactive afterwards.
    EXPECT_EQ(events, std::vector<std::string>{"disconnected"});
    EXPECT_FALSE(socket.active());
}

}  // namespace
