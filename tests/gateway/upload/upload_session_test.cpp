// The upload session on the simulated loop: the course of a normal session, failover with the
// connect time-out, runs nested in the waits and the time-out, and the flags, indicator and hint
// on every path, failures included. Peers answer 50 ms after the connect call unless scripted.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/gateway/upload/upload_fixture.h"

namespace uploadtest {
namespace {

using zephrix::kLedGreen;
using zephrix::kLedGrey;
using zephrix::Rgb;

const std::string kLogin = "user N0CALL pass -1 vers Zephrix 1.9.8.0\r\n";

class UploadSessionTest : public SimulatedUploadTest {
protected:
    /// Runs `probe` at virtual time `when`, nested inside whatever waits then.
    void at(Millis when, std::function<void()> probe) {
        loop.postAfter(when - loop.now(), std::move(probe));
    }
    Millis attemptAt(std::size_t i) const { return socket.connections().at(i).attemptAt; }
    int hintsEqualTo(const std::string& hint) const {
        return static_cast<int>(std::count(view.trayHints.begin(), view.trayHints.end(), hint));
    }
};

TEST_F(UploadSessionTest, NormalSessionTimeline) {
    controller.updateNow();
    // Attempting: the connect call has returned.
    EXPECT_TRUE(state.uploadBusy);
    EXPECT_TRUE(state.deliveryPending);
    EXPECT_TRUE(timer1Enabled());
    EXPECT_EQ(state.sessionStep, zephrix::SessionStep::Connecting);
    EXPECT_EQ(view.trayHint, "Trying server : cwop.aprs.net");
    EXPECT_EQ(view.label22, "Trying server : ");
    EXPECT_EQ(view.serverNameText, kCwopMain);
    EXPECT_EQ(view.serverPortText, "14580");
    EXPECT_EQ(view.led, kLedGrey);
    ASSERT_EQ(connectedHosts(), std::vector<std::string>{kCwopMain});
    EXPECT_EQ(state.currentPacket.rfind("N0CALL>APRS,TCPXX*:@140935z", 0), 0u);

    // The session's waits run nested, so the states between are looked at by probes that run
    // inside them.
    int probes = 0;
    at(500ms, [&] {  // Logging in: connected at 50 ms, the login line is due at 1050 ms
        ++probes;
        EXPECT_EQ(state.sessionStep, zephrix::SessionStep::Connected);
        EXPECT_FALSE(timer1Enabled());
        EXPECT_EQ(view.led, kLedGreen);
        EXPECT_TRUE(socket.allTexts().empty());
        EXPECT_EQ(view.trayHint, "Trying server : cwop.aprs.net");
    });
    at(1500ms, [&] {  // Sending
        ++probes;
        EXPECT_EQ(state.sessionStep, zephrix::SessionStep::LoginSent);
        EXPECT_EQ(socket.allTexts().size(), 1u);
        EXPECT_EQ(view.trayHint, "Sending data to cwop.aprs.net");
        EXPECT_EQ(view.label22, "Using server : ");
    });
    at(2500ms, [&] {  // Closing
        ++probes;
        EXPECT_EQ(state.sessionStep, zephrix::SessionStep::PacketSent);
        EXPECT_EQ(socket.allTexts().size(), 2u);
        EXPECT_TRUE(state.deliveryPending);
        EXPECT_TRUE(state.uploadBusy);
        EXPECT_TRUE(store.stored.empty());
    });
    loop.runUntil(4000ms);  // Idle
    EXPECT_EQ(probes, 3);
    const auto& c = socket.connections().at(0);
    ASSERT_EQ(c.texts.size(), 2u);
    EXPECT_EQ(c.texts[0], std::make_pair(Millis(1050), kLogin));
    EXPECT_EQ(c.texts[1], std::make_pair(Millis(2050), state.currentPacket));
    EXPECT_EQ(c.closedAt, Millis(3050));
    EXPECT_EQ(c.closedBy, "close");
    EXPECT_FALSE(state.uploadBusy);
    EXPECT_FALSE(state.deliveryPending);
    EXPECT_FALSE(timer1Enabled());
    EXPECT_EQ(store.stored, state.currentPacket);
    EXPECT_EQ(view.led, kLedGrey);
    EXPECT_EQ(view.trayHints,
              (std::vector<std::string>{"Trying server : cwop.aprs.net",
                                        "Sending data to cwop.aprs.net", "Waiting"}));
    EXPECT_EQ(view.ledColors, (std::vector<Rgb>{kLedGreen, kLedGreen, kLedGreen, kLedGrey}));
    EXPECT_EQ(socket.errorEvents(), 0);

    // The same report again: the packet is no longer new, nothing is sent and the run ends.
    controller.updateNow();
    EXPECT_FALSE(state.uploadBusy);
    EXPECT_FALSE(state.deliveryPending);
    EXPECT_EQ(socket.connectCalls(), 1);

    // A newer report is delivered; the first entry of the other preset is tried first.
    writeReport(45);
    loop.runUntil(10000ms);
    controller.updateNow();
    loop.runUntil(20000ms);
    EXPECT_EQ(connectedHosts(), (std::vector<std::string>{kCwopMain, kCwopMain}));
    EXPECT_EQ(store.stored, state.currentPacket);
    EXPECT_NE(socket.connections()[0].texts[1].second, socket.connections()[1].texts[1].second);
}

TEST_F(UploadSessionTest, ARunStartedInsideTheWaitOfAClosedSessionKeepsItsOwnCourse) {
    // The server drops the first connection before the login line; the busy guard then lets a
    // click in the same second start a new connection, whose events run nested inside the old
    // session's wait. The old handler must not act on the new connection when its wait ends.
    Peer dropping;
    dropping.closeAfter = 150ms;  // connected at 50 ms, closed by the server at 200 ms
    script(kCwopMain, dropping);
    controller.updateNow();
    at(300ms, [&] { script(kCwopMain, Peer{}); });
    at(500ms, [&] { controller.updateNow(); });
    loop.runUntil(20000ms);

    ASSERT_EQ(socket.connections().size(), 2u);
    EXPECT_TRUE(socket.connections()[0].texts.empty());
    const auto& second = socket.connections()[1];
    ASSERT_EQ(second.texts.size(), 2u);
    EXPECT_EQ(second.texts[0].second, kLogin);
    EXPECT_EQ(second.texts[1].second, state.currentPacket);
    EXPECT_EQ(second.closedBy, "close");
    EXPECT_EQ(store.stored, state.currentPacket);
    EXPECT_FALSE(state.uploadBusy);
    EXPECT_FALSE(state.deliveryPending);
    EXPECT_FALSE(timer1Enabled());
}

TEST_F(UploadSessionTest, LoginLine) {
    struct Case {
        std::string callsign;
        const char* validation;
        const char* version;
        const char* line;
    };
    const Case cases[] = {
        {"N0CALL", "-1", "1.9.8.0", "user N0CALL pass -1 vers Zephrix 1.9.8.0\r\n"},
        {"  N0CALL\t", " 12345  ", "1.9.8.0", "user N0CALL pass 12345 vers Zephrix 1.9.8.0\r\n"},
        {"N0 CALL", "12 345", "1.9.8.0", "user N0 CALL pass 12 345 vers Zephrix 1.9.8.0\r\n"},
        {"N0CALL", "-1", "", "user N0CALL pass -1 vers Zephrix \r\n"},
        // Line breaks and NULs inside a value never reach the server: one line, one line end.
        {"CW1\r\nXY", "-1", "1.9.8.0", "user CW1XY pass -1 vers Zephrix 1.9.8.0\r\n"},
        {"CW1", "12\n34\r", "1.9\r\n", "user CW1 pass 1234 vers Zephrix 1.9\r\n"},
        {std::string("CW\0"
                     "1",
                     4),
         "-1", "1.9.8.0", "user CW1 pass -1 vers Zephrix 1.9.8.0\r\n"},
    };
    for (const Case& c : cases) {
        view.callsignText = c.callsign;
        view.validationText = c.validation;
        view.version = c.version;
        EXPECT_EQ(zephrix::LoginLine(zephrix::ReadStationSettings(view)), c.line);
    }
}

// The login line is built when it is sent, from the boxes as they are then.
TEST_F(UploadSessionTest, LoginLineReadsTheBoxesWhenItIsSent) {
    controller.updateNow();
    at(500ms, [&] { view.callsignText = " N1CALL "; });
    loop.runUntil(1100ms);
    EXPECT_EQ(socket.allTexts().at(0), "user N1CALL pass -1 vers Zephrix 1.9.8.0\r\n");
}

// Refused entries: each closes its session at once, and the next entry is tried only when the
// time-out fires, 10 s after the connect call.
TEST_F(UploadSessionTest, FailoverAcrossThreeEntries) {
    script(kCwopMain, refusing());
    script(kCwop2, refusing());
    controller.updateNow();
    loop.runUntil(100ms);  // Waiting for time-out
    EXPECT_FALSE(state.uploadBusy);
    EXPECT_TRUE(state.deliveryPending);
    EXPECT_TRUE(timer1Enabled()) << "a closed session leaves the time-out running";
    EXPECT_EQ(view.trayHint, "Waiting");
    EXPECT_EQ(view.led, kLedGrey);
    EXPECT_EQ(state.serverIndex, 1);

    loop.runUntil(9999ms);
    EXPECT_EQ(socket.connectCalls(), 1);
    loop.runUntil(25000ms);
    EXPECT_EQ(connectedHosts(), (std::vector<std::string>{kCwopMain, kCwop2, kCwop1}));
    EXPECT_EQ(attemptAt(1), Millis(10000));
    EXPECT_EQ(attemptAt(2), Millis(20000));
    EXPECT_EQ(hintsEqualTo("Trying server : cwop2.aprs.net"), 1);
    EXPECT_EQ(view.trayHint, "Waiting");
    EXPECT_EQ(store.stored, state.currentPacket);
    EXPECT_EQ(socket.connections()[2].texts.size(), 2u);
    EXPECT_FALSE(state.deliveryPending);
    EXPECT_FALSE(state.uploadBusy);
    EXPECT_EQ(state.serverIndex, 3) << "a delivery leaves the index where it succeeded";
    EXPECT_EQ(view.serverNameText, kCwop1);
    EXPECT_EQ(view.label22, "Using server : ");
    EXPECT_TRUE(state.useListA) << "the retries kept the list chosen by the first run";
}

TEST_F(UploadSessionTest, TimeOutWrapsToTheFirstEntryAndKeepsTheDeliveryPending) {
    Peer refuse = refusing();
    socket.setDefaultPeer(refuse);
    controller.updateNow();
    loop.runUntil(35000ms);
    EXPECT_EQ(connectedHosts(), (std::vector<std::string>{kCwopMain, kCwop2, kCwop1, kCwopMain}));
    EXPECT_EQ(attemptAt(3), Millis(30000));
    EXPECT_TRUE(state.deliveryPending);
    EXPECT_EQ(state.serverIndex, 1);
    EXPECT_TRUE(store.stored.empty());
}

// The time-out leaves the unanswered attempt open; the next attempt's new address is refused, the
// error handler's abort closes the old socket, the connect is then refused for want of an
// address, and the entry after that starts from a closed socket.
TEST_F(UploadSessionTest, TimeOutWhileTheAttemptIsStillPending) {
    script(kCwopMain, silent());
    controller.updateNow();
    loop.runUntil(9999ms);
    EXPECT_EQ(socket.state(), testsupport::ScriptedUploadSocket::State::Connecting);
    EXPECT_TRUE(state.uploadBusy);

    loop.runUntil(10001ms);
    EXPECT_EQ(socket.connections().size(), 1u) << "no attempt on the second entry";
    EXPECT_EQ(socket.connections()[0].closedBy, "abort");
    EXPECT_EQ(socket.connections()[0].closedAt, Millis(10000));
    EXPECT_EQ(socket.refusedSettings(), 1);
    EXPECT_EQ(socket.errorEvents(), 2);
    const int refused = socket.logIndex("addr 'cwop2.aprs.net' refused");
    const int aborted = socket.logIndex("session closed (abort)");
    const int noAddress = socket.logIndex("connect refused: no address");
    EXPECT_GE(refused, 0);
    EXPECT_LT(refused, aborted);
    EXPECT_LT(aborted, noAddress);
    EXPECT_FALSE(state.uploadBusy);
    EXPECT_TRUE(state.deliveryPending);
    EXPECT_TRUE(timer1Enabled());
    EXPECT_EQ(state.serverIndex, 2);
    EXPECT_EQ(view.trayHint, "Waiting");

    loop.runUntil(25000ms);
    EXPECT_EQ(connectedHosts(), (std::vector<std::string>{kCwopMain, kCwop1}));
    EXPECT_EQ(attemptAt(1), Millis(20000));
    EXPECT_EQ(store.stored, state.currentPacket);
    EXPECT_FALSE(state.deliveryPending);
}

// With a manual server every entry is the same: the settings are accepted unchanged, and it is
// the connect call that is refused, since the socket is not closed.
TEST_F(UploadSessionTest, TimeOutWhileTheManualServerIsStillPending) {
    view.autoServerChecked = false;
    view.serverNameText = "aprs.example.org";
    view.serverPortText = "14580";
    script("aprs.example.org", silent());
    controller.updateNow();
    loop.runUntil(10001ms);
    EXPECT_EQ(socket.connections().size(), 1u);
    EXPECT_EQ(socket.connections()[0].closedBy, "abort");
    EXPECT_GE(socket.logIndex("connect refused: not closed"), 0);
    EXPECT_EQ(socket.refusedSettings(), 0);
    EXPECT_FALSE(state.uploadBusy);
    EXPECT_TRUE(timer1Enabled());

    loop.runUntil(20001ms);
    ASSERT_EQ(socket.connections().size(), 2u);
    EXPECT_EQ(attemptAt(1), Millis(20000));
    EXPECT_EQ(state.serverIndex, 1);
}

// Clicks during the waits of a session find the run busy: one connection, one delivery.
TEST_F(UploadSessionTest, UpdateNowDuringTheSessionFindsTheRunBusy) {
    controller.updateNow();
    int clicks = 0;
    for (Millis at : {Millis(500), Millis(1500), Millis(2500)}) {
        loop.postAfter(at, [&] {
            ++clicks;
            EXPECT_GE(loop.depth(), 2) << "nested inside the session's wait";
            controller.updateNow();
        });
    }
    loop.runUntil(5000ms);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(socket.connectCalls(), 1);
    EXPECT_EQ(socket.allTexts().size(), 2u);
    EXPECT_EQ(store.stored, state.currentPacket);
    EXPECT_TRUE(state.useListA) << "a pending delivery kept the alternation";
    EXPECT_FALSE(state.uploadBusy);
}

// A click handled inside the time-out handler's event processing starts the run on the next
// entry; the time-out's own run then finds it busy.
TEST_F(UploadSessionTest, UpdateNowNestedInTheTimeOut) {
    script(kCwopMain, refusing());
    controller.updateNow();
    bool clicked = false;
    loop.postAfter(10000ms, [&] {
        clicked = true;
        controller.updateNow();
    });
    loop.runUntil(15000ms);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(connectedHosts(), (std::vector<std::string>{kCwopMain, kCwop2}));
    EXPECT_EQ(socket.connectCalls(), 2);
    EXPECT_EQ(state.serverIndex, 2);
    EXPECT_EQ(store.stored, state.currentPacket);
}

// A schedule tick handled while the second send-complete processes events moves the index: the
// hint names the entry of the connection, the fields the entry the index now points at.
TEST_F(UploadSessionTest, IndexMovedDuringTheSecondStepChangesTheFieldsOnly) {
    Peer slowHandOver;
    slowHandOver.handOverAfter = 10ms;  // the login line leaves at 1060 ms
    script(kCwopMain, slowHandOver);
    controller.updateNow();
    at(1055ms, [&] {
        // Queued after the hand-over, so it runs inside that send-complete's event processing.
        loop.postAfter(5ms, [&] { state.serverIndex = 2; });
    });
    loop.runUntil(5000ms);
    EXPECT_EQ(view.trayHints.at(1), "Sending data to cwop.aprs.net");
    EXPECT_EQ(view.serverNameText, kCwop2);
    EXPECT_EQ(connectedHosts(), std::vector<std::string>{kCwopMain});
    EXPECT_EQ(store.stored, state.currentPacket);
}

TEST_F(UploadSessionTest, ConnectStepThrowingMovesOnAtOnce) {
    script(kCwopMain, throwing());
    controller.updateNow();
    EXPECT_EQ(connectedHosts(), std::vector<std::string>{kCwop2});
    EXPECT_EQ(state.serverIndex, 2);
    EXPECT_TRUE(state.uploadBusy);
    EXPECT_TRUE(state.deliveryPending);
    EXPECT_TRUE(timer1Enabled());
    loop.runUntil(5000ms);
    EXPECT_EQ(store.stored, state.currentPacket);
}

// When the connect step throws for every remaining entry nothing would end the run: no attempt,
// no time-out. The run must give up its busy flag, or the station never uploads again.
TEST_F(UploadSessionTest, EveryEntryThrowingEndsTheRun) {
    for (const std::string& host : {kCwopMain, kCwop1, kCwop2}) {
        script(host, throwing());
    }
    controller.updateNow();
    EXPECT_EQ(socket.connections().size(), 0u);
    EXPECT_EQ(socket.connectCalls(), 3);
    EXPECT_EQ(state.serverIndex, 1);
    EXPECT_FALSE(state.deliveryPending);
    EXPECT_FALSE(timer1Enabled());
    EXPECT_FALSE(state.uploadBusy);
    EXPECT_EQ(view.trayHint, "Trying server : cwop1.aprs.net");

    // The next run recovers once the servers can be reached.
    for (const std::string& host : {kCwopMain, kCwop1, kCwop2}) {
        script(host, Peer{});
    }
    loop.runUntil(60000ms);
    controller.updateNow();
    loop.runUntil(65000ms);
    EXPECT_EQ(connectedHosts(), std::vector<std::string>{kCwopMain});
    EXPECT_EQ(store.stored, state.currentPacket);
}

// Errors before an attempt is under way: the abort finds nothing open, so the run stays busy and
// the time-out settles it 10 s after the connect call.
TEST_F(UploadSessionTest, ErrorBeforeTheAttemptWaitsForTheTimeOut) {
    struct Case {
        const char* what;
        std::string host;
        std::string port;
        bool lookupFails;
    };
    const Case cases[] = {
        {"empty server", "", "14580", false},
        {"port not a number", "aprs.example.org", "abc", false},
        {"unknown name", "nowhere.example.org", "14580", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::SimulatedEventLoop l;
        zephrix::RuntimeState s;
        testsupport::FakeMainView v = view;
        v.autoServerChecked = false;
        v.serverNameText = c.host;
        v.serverPortText = c.port;
        testsupport::ScriptedUploadSocket sock(l);
        if (c.lookupFails) {
            Peer p;
            p.answer = Peer::Answer::LookupFails;
            sock.setPeer(c.host, c.port, p);
        }
        auto t1 = l.createTimer();
        SwitchableStore st;
        zephrix::UploadController ctl(s, v, l, sock, *t1, st);
        ctl.initServerState();
        ctl.updateNow();
        l.runUntil(100ms);
        EXPECT_EQ(sock.errorEvents(), 1);
        EXPECT_TRUE(sock.connections().empty());
        EXPECT_TRUE(s.uploadBusy);
        EXPECT_TRUE(s.deliveryPending);
        EXPECT_TRUE(t1->enabled());
        EXPECT_EQ(v.led, kLedGrey);
        EXPECT_EQ(v.trayHint, "Trying server : " + c.host);
        l.runUntil(10001ms);
        EXPECT_EQ(sock.connectCalls(), 2) << "the time-out started the next run";
    }
}

TEST_F(UploadSessionTest, ErrorBeforeTheAttemptOnAnAutomaticEntry) {
    Peer lookupFails;
    lookupFails.answer = Peer::Answer::LookupFails;
    script(kCwopMain, lookupFails);
    controller.updateNow();
    loop.runUntil(9999ms);
    EXPECT_TRUE(state.uploadBusy);
    EXPECT_TRUE(timer1Enabled());
    loop.runUntil(15000ms);
    EXPECT_EQ(connectedHosts(), std::vector<std::string>{kCwop2});
    EXPECT_EQ(attemptAt(0), Millis(10000));
    EXPECT_EQ(store.stored, state.currentPacket);
}

// The time-out tick by itself: it does not close the pending socket, clears the busy flag, moves
// the index on and leaves the delivery pending. Here the next run finds no report and ends.
TEST_F(UploadSessionTest, TimeOutTickFlags) {
    script(kCwopMain, silent());
    controller.updateNow();
    loop.runUntil(5000ms);
    std::filesystem::remove(reportPath);
    loop.runUntil(10001ms);
    EXPECT_FALSE(timer1Enabled());
    EXPECT_FALSE(state.uploadBusy);
    EXPECT_TRUE(state.deliveryPending);
    EXPECT_EQ(state.serverIndex, 2);
    EXPECT_EQ(socket.state(), testsupport::ScriptedUploadSocket::State::Connecting);
    EXPECT_EQ(socket.abortCalls() + socket.closeCalls(), 0);
}

// The server ends the connection before the third send-complete: the session closes, the packet
// send that was due is refused, and the delivery stays pending for the next run.
TEST_F(UploadSessionTest, ConnectionLostBeforeTheThirdStep) {
    struct Case {
        const char* what;
        int closeAfterTexts;
        int resetAtText;
        std::size_t textsSent;
    };
    const Case cases[] = {
        {"server closes after the login line", 1, 0, 1},
        {"connection reset when the packet is sent", 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::SimulatedEventLoop l;
        zephrix::RuntimeState s;
        testsupport::FakeMainView v = view;
        testsupport::ScriptedUploadSocket sock(l);
        Peer p;
        p.closeAfterTexts = c.closeAfterTexts;
        p.resetAtText = c.resetAtText;
        sock.setPeer(kCwopMain, "14580", p);
        auto t1 = l.createTimer();
        SwitchableStore st;
        zephrix::UploadController ctl(s, v, l, sock, *t1, st);
        ctl.initServerState();
        ctl.updateNow();
        l.runUntil(5000ms);
        ASSERT_EQ(sock.connections().size(), 1u);
        EXPECT_EQ(sock.connections()[0].texts.size(), c.textsSent);
        EXPECT_EQ(sock.closeCalls(), 0) << "no third send-complete, no close";
        EXPECT_FALSE(s.uploadBusy);
        EXPECT_TRUE(s.deliveryPending);
        EXPECT_FALSE(t1->enabled());
        EXPECT_TRUE(st.stored.empty());
        EXPECT_EQ(v.trayHint, "Waiting");
        EXPECT_EQ(v.led, kLedGrey);

        // The next run sends the same packet again, to the same entry.
        sock.setPeer(kCwopMain, "14580", Peer{});
        ctl.updateNow();
        l.runUntil(10000ms);
        ASSERT_EQ(sock.connections().size(), 2u);
        EXPECT_EQ(sock.connections()[1].host, kCwopMain);
        EXPECT_EQ(st.stored, s.currentPacket);
        EXPECT_FALSE(s.deliveryPending);
    }
}

// The packet had been handed over when the server closed: the close then does nothing and the
// delivery is recorded as usual.
TEST_F(UploadSessionTest, ServerClosingDuringTheThirdWait) {
    Peer p;
    p.closeAfterTexts = 2;
    script(kCwopMain, p);
    controller.updateNow();
    bool probed = false;
    at(2500ms, [&] {
        probed = true;
        EXPECT_FALSE(state.uploadBusy) << "closed during the wait";
        EXPECT_TRUE(state.deliveryPending);
    });
    loop.runUntil(5000ms);
    EXPECT_TRUE(probed);
    EXPECT_EQ(socket.connections()[0].closedBy, "peer");
    EXPECT_EQ(socket.closeCalls(), 1);
    EXPECT_EQ(hintsEqualTo("Waiting"), 1) << "one session-closed event";
    EXPECT_EQ(store.stored, state.currentPacket);
    EXPECT_FALSE(state.deliveryPending);
}

// The server reads the login line and the packet and closes during the last wait, and a click
// in that second starts a new run on the unchanged report. The old connection's packet was
// handed over: it is recorded when its wait ends, and the new run, which found nothing recorded
// yet when it began, must not send the same packet again.
TEST_F(UploadSessionTest, APacketHandedOverIsNotSentAgainByARunStartedDuringTheLastWait) {
    Peer p;
    p.closeAfterTexts = 2;
    script(kCwopMain, p);
    controller.updateNow();
    at(2500ms, [&] {
        ASSERT_FALSE(state.uploadBusy) << "closed during the wait";
        controller.updateNow();
    });
    loop.runUntil(20000ms);

    ASSERT_EQ(socket.connections().size(), 2u);
    const std::string packet = socket.connections()[0].texts.at(1).second;
    const auto texts = socket.allTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), packet), 1) << "exactly one packet sent";
    EXPECT_EQ(store.stored, packet);
    EXPECT_EQ(socket.connections()[1].closedBy, "close");
    EXPECT_FALSE(state.uploadBusy);
    EXPECT_FALSE(state.deliveryPending);
    EXPECT_FALSE(timer1Enabled());

    // Later runs on the same report send nothing.
    controller.updateNow();
    loop.runUntil(30000ms);
    EXPECT_EQ(socket.connections().size(), 2u);
}

// As above, but the new run carries a newer packet: the old connection records its own packet
// only, and the new packet is sent and recorded by its own connection.
TEST_F(UploadSessionTest, AnOlderConnectionRecordsItsOwnPacketNotTheNewerRuns) {
    Peer p;
    p.closeAfterTexts = 2;
    script(kCwopMain, p);
    controller.updateNow();
    const std::string first = state.currentPacket;
    std::string second;
    at(2500ms, [&] {
        script(kCwopMain, Peer{});
        writeReport(45);
        controller.updateNow();
        second = state.currentPacket;
    });
    std::string recordedMeanwhile;
    at(4000ms, [&] { recordedMeanwhile = store.stored; });
    loop.runUntil(20000ms);

    ASSERT_NE(first, second);
    EXPECT_EQ(recordedMeanwhile, first);
    EXPECT_EQ(socket.allTexts(), (std::vector<std::string>{kLogin, first, kLogin, second}));
    EXPECT_EQ(store.stored, second);
    EXPECT_FALSE(state.uploadBusy);
    EXPECT_FALSE(state.deliveryPending);
}

// A write of LastSentPacket that fails escapes the send-complete handler after the close; the
// socket layer's abort finds nothing open. The packet is sent again by the next run.
TEST_F(UploadSessionTest, FailingLastPacketWrite) {
    store.failWrites = true;
    controller.updateNow();
    loop.runUntil(5000ms);
    EXPECT_EQ(store.writes, 1);
    EXPECT_EQ(socket.handlerExceptions(), 1);
    EXPECT_EQ(socket.abortCalls(), 1);
    EXPECT_EQ(socket.connections()[0].closedBy, "close");
    EXPECT_TRUE(store.stored.empty());
    EXPECT_TRUE(state.deliveryPending);
    EXPECT_FALSE(state.uploadBusy);
    EXPECT_FALSE(timer1Enabled());
    EXPECT_EQ(view.led, kLedGrey);
    EXPECT_EQ(view.trayHint, "Waiting");

    store.failWrites = false;
    controller.updateNow();
    loop.runUntil(10000ms);
    ASSERT_EQ(socket.connections().size(), 2u);
    const auto& first = socket.connections()[0].texts;
    const auto& second = socket.connections()[1].texts;
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].second, first[0].second);
    EXPECT_EQ(second[1].second, first[1].second) << "the same packet again";
    EXPECT_EQ(store.stored, state.currentPacket);
    EXPECT_FALSE(state.deliveryPending);
}

TEST_F(UploadSessionTest, FourthSendCompleteOnlyLightsTheIndicatorAndWaits) {
    state.sessionStep = zephrix::SessionStep::PacketSent;
    controller.onDataSent();
    EXPECT_EQ(state.sessionStep, zephrix::SessionStep::Over);
    EXPECT_EQ(loop.now(), Millis(1000));
    EXPECT_EQ(view.led, kLedGreen);
    EXPECT_EQ(socket.closeCalls(), 0);
    EXPECT_TRUE(socket.allTexts().empty());
    EXPECT_TRUE(view.trayHints.empty());
}

TEST_F(UploadSessionTest, LongHostNameIsCutInTheHintOnly) {
    const std::string host(100, 'h');
    view.autoServerChecked = false;
    view.serverNameText = host;
    view.serverPortText = "14580";
    controller.updateNow();
    EXPECT_EQ(view.trayHint, ("Trying server : " + host).substr(0, 63));
    EXPECT_EQ(view.serverNameText, host);
    loop.runUntil(1500ms);
    EXPECT_EQ(view.trayHint, ("Sending data to " + host).substr(0, 63));
    EXPECT_EQ(view.serverNameText, host);
    for (const std::string& hint : view.trayHints) {
        EXPECT_LE(hint.size(), 63u);
    }
}

TEST_F(UploadSessionTest, AHostOfLettersBeyondAsciiIsCutByCharactersNeverInsideOne) {
    std::string host;
    for (int i = 0; i < 100; ++i) {
        host += "\xC3\xA9";  // é in UTF-8, as the window hands text over
    }
    view.autoServerChecked = false;
    view.serverNameText = host;
    view.serverPortText = "14580";
    controller.updateNow();
    EXPECT_EQ(view.trayHint, "Trying server : " + host.substr(0, 2 * (63 - 16)));
}

}  // namespace
}  // namespace uploadtest
