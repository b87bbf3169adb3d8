// The upload session on the real Qt loop, with the real socket and timer, against a loopback
// APRS-IS sink that greets with a banner line. Times are only compared as lower bounds on the
// gaps, never as upper bounds a slow machine could break.
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "gateway/upload/qt_upload_socket.h"
#include "platform/qt_event_loop.h"
#include "tests/gateway/upload/upload_fixture.h"
#include "tests/support/aprs_sink.h"
#include "tests/support/qt_application.h"
#include "tests/support/wait.h"

namespace uploadtest {
namespace {

using testsupport::AprsSink;
using Steady = std::chrono::steady_clock;

using testsupport::kPatience;
using testsupport::WaitUntil;

// Creates the application object before any Qt object of the fixture.
struct QtReady {
    QtReady() { testsupport::QtApplication(); }
};

class QtUploadSessionTest : public ::testing::Test, private QtReady {
protected:
    QtUploadSessionTest() {
        reportPath = dir / "wxreport.txt";
        WriteReport(reportPath, TimeLine(35), kWeatherLine);
        view.fileLocationText = reportPath;
        view.callsignText = "N0CALL";
        view.validationText = "-1";
        view.autoServerChecked = false;
        view.serverNameText = "127.0.0.1";
        controller.initServerState();
    }

    TempDir dir;
    std::string reportPath;
    platform::QtEventLoop loop;
    zephrix::RuntimeState state;
    testsupport::FakeMainView view;
    zephrix::QtUploadSocket socket;
    std::unique_ptr<platform::Timer> timer1 = loop.createTimer();
    SwitchableStore store;
    zephrix::UploadController controller{state, view, loop, socket, *timer1, store};
};

// When the byte at `offset` of everything received arrived.
Steady::time_point ArrivalOf(const AprsSink::Connection& c, std::size_t offset) {
    std::size_t seen = 0;
    for (const auto& chunk : c.chunks) {
        seen += chunk.bytes.size();
        if (seen > offset) {
            return chunk.at;
        }
    }
    return Steady::time_point::max();
}

double Seconds(Steady::duration d) {
    return std::chrono::duration<double>(d).count();
}

TEST_F(QtUploadSessionTest, DeliversLoginLineThenPacketThenCloses) {
    AprsSink sink;
    view.serverPortText = sink.portText();
    controller.updateNow();
    ASSERT_TRUE(WaitUntil([&] { return !state.deliveryPending && !state.uploadBusy; }));
    ASSERT_TRUE(sink.waitForClosed(1, kPatience));

    const auto connections = sink.connections();
    ASSERT_EQ(connections.size(), 1u);
    const AprsSink::Connection& c = connections[0];
    const std::string login = "user N0CALL pass -1 vers Zephrix 1.9.8.0\r\n";
    ASSERT_EQ(c.data(), login + state.currentPacket);
    EXPECT_EQ(c.delivered(), c.data()) << "every line was handled by the server";
    EXPECT_EQ(state.currentPacket.rfind("N0CALL>APRS,TCPXX*:@140935z", 0), 0u);

    const auto loginAt = ArrivalOf(c, 0);
    const auto packetAt = ArrivalOf(c, login.size());
    EXPECT_GE(Seconds(loginAt - c.openedAt), 0.9) << "the login line waits a second";
    EXPECT_GE(Seconds(packetAt - loginAt), 0.9) << "the packet follows a second later";
    EXPECT_GE(Seconds(c.closedAt - packetAt), 0.9) << "the close a second after that";

    EXPECT_EQ(store.stored, state.currentPacket);
    EXPECT_FALSE(timer1->enabled());
    EXPECT_EQ(view.led, zephrix::kLedGrey);
    EXPECT_EQ(view.trayHints, (std::vector<std::string>{"Trying server : 127.0.0.1",
                                                        "Sending data to 127.0.0.1", "Waiting"}));
    EXPECT_EQ(view.ledColors, (std::vector<zephrix::Rgb>{zephrix::kLedGreen, zephrix::kLedGreen,
                                                         zephrix::kLedGreen, zephrix::kLedGrey}));
    EXPECT_EQ(view.label22, "Using server : ");
    EXPECT_EQ(socket.state(), zephrix::QtUploadSocket::State::Closed);

    // The same report again: nothing more is sent.
    controller.updateNow();
    EXPECT_FALSE(state.uploadBusy);
    loop.wait(100ms);
    EXPECT_EQ(sink.connections().size(), 1u);
}

// A server that reads two lines, the login line and the packet, and then closes the connection.
// It stands in front of the sink on the same loop and hands every byte on to it, so the sink
// records what the server received, and hands the sink's banner and answers back to the client,
// as the server itself would send them.
class ClosingAfterTwoLines {
public:
    explicit ClosingAfterTwoLines(std::uint16_t sinkPort) : sinkPort_(sinkPort) {
        if (!server_.listen(QHostAddress::LocalHost, 0)) {
            throw std::runtime_error("cannot listen");
        }
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    }
    std::string portText() const { return std::to_string(server_.serverPort()); }
    /// Runs each time the server has closed a connection.
    std::function<void()> onClosed;

private:
    void accept() {
        while (QTcpSocket* client = server_.nextPendingConnection()) {
            // Both ends live as long as the server: nothing is deleted inside a nested wait.
            auto* upstream = new QTcpSocket(&server_);
            upstream->connectToHost(QHostAddress::LocalHost, sinkPort_);
            upstream->waitForConnected(10000);
            QObject::connect(client, &QTcpSocket::disconnected, upstream,
                             [upstream] { upstream->disconnectFromHost(); });
            QObject::connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] {
                if (client->state() == QAbstractSocket::ConnectedState) {
                    client->write(upstream->readAll());
                }
            });
            auto lines = std::make_shared<int>(0);
            QObject::connect(
                client, &QTcpSocket::readyRead, client, [this, client, upstream, lines] {
                    const QByteArray bytes = client->readAll();
                    upstream->write(bytes);
                    *lines += static_cast<int>(bytes.count('\n'));
                    if (*lines >= 2 && client->state() == QAbstractSocket::ConnectedState) {
                        upstream->disconnectFromHost();
                        client->disconnectFromHost();
                        if (onClosed) {
                            onClosed();
                        }
                    }
                });
        }
    }

    std::uint16_t sinkPort_;
    QTcpServer server_;
};

// The server reads the login line and the packet and closes during the last one-second wait; a
// click in that second starts a new run on the unchanged report. Exactly one packet arrives.
TEST_F(QtUploadSessionTest, APacketHandedOverIsNotSentAgainByARunStartedDuringTheLastWait) {
    AprsSink sink;
    ClosingAfterTwoLines server(sink.port());
    view.serverPortText = server.portText();
    bool clicked = false;
    bool recordedAtClick = true;
    std::function<void()> click = [&] {
        if (state.uploadBusy) {  // the close has not been seen yet
            QTimer::singleShot(20, click);
            return;
        }
        clicked = true;
        recordedAtClick = !store.stored.empty();
        controller.updateNow();
    };
    server.onClosed = [&] {
        if (!clicked) {
            QTimer::singleShot(100, click);
        }
    };
    controller.updateNow();
    ASSERT_TRUE(WaitUntil([&] { return clicked && !state.uploadBusy && !state.deliveryPending; }));
    ASSERT_TRUE(sink.waitForClosed(2, kPatience));
    EXPECT_FALSE(recordedAtClick) << "the click came inside the last wait";

    const auto connections = sink.connections();
    ASSERT_EQ(connections.size(), 2u);
    const std::string login = "user N0CALL pass -1 vers Zephrix 1.9.8.0\r\n";
    EXPECT_EQ(connections[0].data(), login + state.currentPacket);
    EXPECT_EQ(connections[1].data(), login) << "the new run sends no packet";
    EXPECT_EQ(store.stored, state.currentPacket);
}

TEST_F(QtUploadSessionTest, RefusedServerClosesTheSessionAndLeavesTheTimeOutRunning) {
    AprsSink sink(AprsSink::Mode::Refuse);
    view.serverPortText = sink.portText();
    controller.updateNow();
    ASSERT_TRUE(WaitUntil([&] { return !state.uploadBusy; }));
    EXPECT_EQ(view.trayHints, (std::vector<std::string>{"Trying server : 127.0.0.1", "Waiting"}));
    EXPECT_EQ(view.ledColors, std::vector<zephrix::Rgb>{zephrix::kLedGrey});
    EXPECT_TRUE(state.deliveryPending);
    EXPECT_TRUE(timer1->enabled());
    EXPECT_TRUE(store.stored.empty());
}

// The attempt never gets an answer: the real 10 s time-out fires and the next attempt on the same
// (manual) server is refused because the old socket is still connecting; its abort closes it.
TEST_F(QtUploadSessionTest, NeverAnsweringServerIsSettledByTheTimeOut) {
    AprsSink sink(AprsSink::Mode::NeverAnswer);
    view.serverPortText = sink.portText();
    controller.updateNow();
    loop.wait(500ms);
    EXPECT_TRUE(state.uploadBusy);
    EXPECT_TRUE(timer1->enabled());
    EXPECT_EQ(socket.state(), zephrix::QtUploadSocket::State::Connecting);
    EXPECT_EQ(view.trayHints, std::vector<std::string>{"Trying server : 127.0.0.1"});

    ASSERT_TRUE(WaitUntil([&] { return view.trayHints.size() >= 3; }));
    EXPECT_EQ(view.trayHints, (std::vector<std::string>{"Trying server : 127.0.0.1",
                                                        "Trying server : 127.0.0.1", "Waiting"}));
    EXPECT_FALSE(state.uploadBusy);
    EXPECT_TRUE(state.deliveryPending);
    EXPECT_TRUE(timer1->enabled()) << "the next time-out settles the refused attempt";
    EXPECT_EQ(socket.state(), zephrix::QtUploadSocket::State::Closed);
    EXPECT_EQ(state.serverIndex, 1);
}

}  // namespace
}  // namespace uploadtest
