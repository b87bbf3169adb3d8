// One send through the window with a scripted connection object on virtual time: the log lines,
// the bytes in order, the proxy request, the wait for the answers, and every way a send ends
// early.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "sender/session/sender_session.h"
#include "tests/sender/controls.h"
#include "tests/sender/sender_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/simulated_event_loop.h"

namespace {

using namespace sendertest;
using testsupport::SimulatedEventLoop;
using tolvane::SenderSession;
using Lines = std::vector<std::string>;

// Greeting line a server sends first; after it arrives the log is unchanged, so it never reaches
// the log and never ends the wait.
constexpr char kBanner[] = "# aprsc 2.1.19-g730c5c0\r\n";
// Kept without a line end so it compares directly with a log line; each test adds "\r\n" or a bare
// "\n" when it arrives over the socket.
constexpr char kLogresp[] = "# logresp CALL unverified, server T2LOOP";

// Login as it appears in the log, with the pass masked; the memo check in the direct test confirms
// the typed pass never reaches the window.
constexpr char kLoginLog[] = "user CALL pass *SECRET* vers Tolvane v1 filter /";
// Bytes actually written for the login, pass included, ending in CR LF.
constexpr char kLogin[] = "user CALL pass 24680 vers Tolvane v1 filter /\r\n";
// Packet built from the fixture's settings with an empty comment; the part after the symbol is the
// report's second line, which is why a report of "later\r\nW2\r\n" ends the packet in "W2".
constexpr char kPacket[] = "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_W\r\n";

// Each test gets its own config, a two-line report and a window wired to the scripted socket and
// the simulated loop, so timers fire only when a test runs the loop.
class SessionTest : public ::testing::Test {
protected:
    // Files are written before the window is created because creation loads the settings. The
    // comment is cleared so the sent packet matches kPacket exactly.
    void SetUp() override {
        WriteConfig(DefaultConfigLines());
        WriteFile("wxdata.txt", "Mar 05 2026 07:09\r\nW\r\n");
        // The window keeps the socket and loop it is given, so both are members declared before
        // the harness.
        window = &harness.create(socket, &loop);
        Control<QLineEdit>(*window, "EditServer")->setText(QStringLiteral("127.0.0.1"));
        Control<QLineEdit>(*window, "EditAPRSPass")->setText(QStringLiteral("24680"));
        Control<QLineEdit>(*window, "EditComment")->clear();
    }
    // Returns the whole log, so each expectation also proves that no extra line was written.
    Lines log() const { return window->logLines(); }
    void clickSend() { Control<QPushButton>(*window, "ButtonSend")->click(); }

    // These outlive the window.
    SimulatedEventLoop loop;
    ScriptedClientSocket socket;
    // Declared after the socket and loop, so it is destroyed first and takes the window down
    // before the objects it uses.
    WindowHarness harness;
    tolvane::TForm1* window = nullptr;
};

// Clicking resolves the host and reads the report at once, showing its two lines in the labels
// before any connection exists.
TEST_F(SessionTest, DirectSendLogsEveryStepAndSendsLoginThenPacket) {
    clickSend();
    EXPECT_EQ(log(), (Lines{"Direct connect to 127.0.0.1", "IP address = 127.0.0.1"}));
    EXPECT_EQ(socket.address, "127.0.0.1");
    EXPECT_EQ(socket.port, 14580);
    EXPECT_EQ(socket.opens, 1);
    EXPECT_EQ(Control<QLabel>(*window, "Label6")->text().toStdString(), "Mar 05 2026 07:09");
    EXPECT_EQ(Control<QLabel>(*window, "Label7")->text().toStdString(), "W");

    // Establishing runs the connected step, which writes the login and the packet back to back
    // without waiting for any reply.
    socket.establish();
    const Lines sent = {"Direct connect to 127.0.0.1", "IP address = 127.0.0.1", "Connected",
                        "Send login information", kLoginLog};
    EXPECT_EQ(log(), sent);
    EXPECT_EQ(socket.sent, (Lines{kLogin, kPacket}));
    // The connection stays open until the server has answered the login, and a little after.
    EXPECT_EQ(socket.calls, (Lines{"open", "send", "send"}));
    // The greeting and 3 s of silence leave the log and the connection as they were; only the
    // login answer advances the session.
    socket.arrive(kBanner);
    loop.runFor(3s);
    EXPECT_EQ(log(), sent);
    EXPECT_TRUE(socket.active());
    // The answer is logged without its CR LF, and logging it starts the settle wait.
    socket.arrive(std::string("# logresp CALL unverified") + ", server T2LOOP\r\n");
    Lines answered = sent;
    answered.push_back(kLogresp);
    EXPECT_EQ(log(), answered) << "the server's answer is logged as it came";
    // The settle wait is counted from the answer: open at kSettle - 1ms, closed exactly at
    // kSettle.
    loop.runFor(SenderSession::kSettle - 1ms);
    EXPECT_TRUE(socket.active());
    loop.runFor(1ms);
    EXPECT_FALSE(socket.active());
    EXPECT_EQ(socket.calls, (Lines{"open", "send", "send", "close"}));
    // A close writes two log lines, the socket's own disconnect line first.
    answered.insert(answered.end(), {"ClientSocket1Disconnect", "Disconnect"});
    EXPECT_EQ(log(), answered);
    EXPECT_EQ(
        Control<QPlainTextEdit>(*window, "Memo1")->toPlainText().indexOf(QStringLiteral("24680")),
        -1);
    EXPECT_TRUE(harness.errors.messages.empty());
}

// Only the proxy box and host change, so the port the socket opens shows the proxy was dialled
// instead of the server.
TEST_F(SessionTest, ProxySendAsksForTheTunnelWithTheServerAsTyped) {
    Control<QLineEdit>(*window, "EditServer")->setText(QStringLiteral("euro.aprs2.net"));
    Control<QLineEdit>(*window, "EditProxyServer")->setText(QStringLiteral("localhost"));
    Control<QLineEdit>(*window, "EditComment")->setText(QStringLiteral("WX Test"));
    Control<QCheckBox>(*window, "CheckBoxProxy")->setChecked(true);
    clickSend();
    EXPECT_EQ(socket.port, 3128);
    socket.establish();
    // Everything goes at once, without waiting for the proxy's answer.
    EXPECT_EQ(socket.sent, (Lines{"CONNECT euro.aprs2.net:14580 HTTP/1.1\r\n\r\n", kLogin,
                                  "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_WWX Test\r\n"}));
    // The proxy's answer comes in pieces, then the server's lines through the tunnel.
    socket.arrive("HTTP/1.0 200 Connection established\r\nProxy-agent: tinyproxy/1.11.1\r");
    // Bytes after the blank line that ends the header are read as server lines; on a 200 answer
    // the proxy's status is not logged at all.
    socket.arrive(std::string("\n\r\n") + kBanner + kLogresp + "\r\n");
    // One kSettle after the login answer is enough for the close.
    loop.runFor(SenderSession::kSettle);
    EXPECT_EQ(log(), (Lines{"Connect to proxy localhost", "IP address = 127.0.0.1", "Connected",
                            "Send login information", kLoginLog, kLogresp,
                            "ClientSocket1Disconnect", "Disconnect"}));
    EXPECT_TRUE(harness.errors.messages.empty());
}

// How the wait for the answers ends, and what the log and the error box then say.
TEST_F(SessionTest, WaysTheWaitForTheAnswersEnds) {
    // Proxy wording is the default; the direct cases overwrite the first line in the loop.
    const Lines sent = {"Connect to proxy 127.0.0.1", "IP address = 127.0.0.1", "Connected",
                        "Send login information", kLoginLog};
    // peer scripts the other end after the connection is made, logAfterSent lists the lines
    // expected after the five common ones, and errors lists the error box's messages.
    struct Case {
        const char* name;
        bool proxy;
        std::function<void(ScriptedClientSocket&, SimulatedEventLoop&)> peer;
        Lines logAfterSent;
        Lines errors;
    };
    // Builds a peer that only lets virtual time pass for d.
    const auto after = [](std::chrono::milliseconds d) {
        return [d](ScriptedClientSocket&, SimulatedEventLoop& l) { l.runFor(d); };
    };
    const Case cases[] = {
        {"the server never answers: closed at the limit",
         false,
         after(SenderSession::kAnswerLimit),
         {"ClientSocket1Disconnect", "Disconnect"},
         {}},
        {"the server closes after its answer",
         false,
         [](auto& s, auto&) {
             // A bare LF ends the login answer as well as CR LF.
             s.arrive(std::string(kBanner) + kLogresp + "\n");
             s.peerClose();
         },
         {kLogresp, "ClientSocket1Disconnect", "Disconnect"},
         {}},
        {"the proxy refuses the tunnel",
         true,
         [](auto& s, auto&) {
             // Only the status line is reported in the log and the error; the headers after it are
             // not.
             s.arrive("HTTP/1.1 403 Forbidden\r\nServer: squid/5.7\r\nContent-Length: 0\r\n\r\n");
         },
         {"Proxy answer: HTTP/1.1 403 Forbidden", "ClientSocket1Disconnect"},
         {"The proxy refused the connection: HTTP/1.1 403 Forbidden."}},
        {"the proxy cannot reach the server",
         true,
         [](auto& s, auto&) { s.arrive("HTTP/1.0 503 Service unavailable\n\n"); },
         {"Proxy answer: HTTP/1.0 503 Service unavailable", "ClientSocket1Disconnect"},
         {"The proxy refused the connection: HTTP/1.0 503 Service unavailable."}},
        {"a status that only looks like success",
         true,
         [](auto& s, auto&) { s.arrive("HTTP/1.1 2000 OK\r\n\r\n"); },
         {"Proxy answer: HTTP/1.1 2000 OK", "ClientSocket1Disconnect"},
         {"The proxy refused the connection: HTTP/1.1 2000 OK."}},
        {"the proxy closes without an answer",
         true,
         [](auto& s, auto&) { s.peerClose(); },
         {"ClientSocket1Disconnect", "Proxy answer: none"},
         {"The proxy did not answer."}},
        {"the proxy says nothing until the limit",
         true,
         after(SenderSession::kAnswerLimit),
         {"Proxy answer: none", "ClientSocket1Disconnect"},
         {"The proxy did not answer."}},
    };
    // Each case builds its own loop, socket and harness, leaving the fixture's unused. The two
    // proxy timeouts log "Proxy answer: none" before the disconnect, while a close by the proxy
    // logs them the other way round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedEventLoop l;
        ScriptedClientSocket s;
        WindowHarness h;
        WriteConfig(DefaultConfigLines());
        // A minimal report is enough, since the packet's text is not checked here.
        WriteFile("wxdata.txt", "t\r\nW\r\n");
        tolvane::TForm1& w = h.create(s, &l);
        Control<QLineEdit>(w, "EditServer")->setText(QStringLiteral("127.0.0.1"));
        // Server and proxy are the same host, so only the first log line differs between direct
        // and proxy cases.
        Control<QLineEdit>(w, "EditProxyServer")->setText(QStringLiteral("127.0.0.1"));
        Control<QCheckBox>(w, "CheckBoxProxy")->setChecked(c.proxy);
        Control<QPushButton>(w, "ButtonSend")->click();
        s.establish();
        c.peer(s, l);
        // A further kAnswerLimit after every peer script shows that nothing more is logged or
        // reported once the case has ended.
        l.runFor(SenderSession::kAnswerLimit);
        Lines expected = sent;
        if (!c.proxy) {
            expected[0] = "Direct connect to 127.0.0.1";
        }
        expected.insert(expected.end(), c.logAfterSent.begin(), c.logAfterSent.end());
        EXPECT_EQ(w.logLines(), expected);
        EXPECT_EQ(h.errors.messages, c.errors);
        // Every ending tested here leaves the connection closed.
        EXPECT_FALSE(s.active());
    }
}

// Two clicks while the first session waits are held back, not lost and not doubled.
TEST_F(SessionTest, ASendWhileTheLastOneWaitsForItsAnswersFollowsItsClose) {
    clickSend();
    socket.establish();
    // Changing the report shows the held-back send reads the file again when it finally runs.
    WriteFile("wxdata.txt", "later\r\nW2\r\n");
    clickSend();
    clickSend();
    EXPECT_EQ(socket.opens, 1) << "the waiting session is not cut short";
    socket.arrive(std::string(kLogresp) + "\r\n");
    // Ten milliseconds past the settle close gives the held-back send time to open.
    loop.runFor(SenderSession::kSettle + 10ms);
    EXPECT_EQ(socket.opens, 2) << "both sends that came meanwhile make one";
    socket.establish();
    EXPECT_EQ(socket.sent.back(), "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_W2\r\n");
    // The first five lines belong to the first send's connection and are skipped.
    const Lines log = window->logLines();
    EXPECT_EQ(
        Lines(log.begin() + 5, log.end()),
        (Lines{kLogresp, "ClientSocket1Disconnect", "Disconnect", "Direct connect to 127.0.0.1",
               "IP address = 127.0.0.1", "Connected", "Send login information", kLoginLog}));
}

// The box is read twice: at the click it picks where to dial, and once connected it decides
// whether a CONNECT request goes first.
TEST_F(SessionTest, TheProxyBoxIsReadAgainWhenTheConnectionIsMade) {
    // Ticked at the send, unticked before the connection: the proxy is dialled, no request goes.
    Control<QLineEdit>(*window, "EditProxyServer")->setText(QStringLiteral("127.0.0.1"));
    Control<QCheckBox>(*window, "CheckBoxProxy")->setChecked(true);
    clickSend();
    Control<QCheckBox>(*window, "CheckBoxProxy")->setChecked(false);
    socket.establish();
    EXPECT_EQ(socket.port, 3128);
    EXPECT_EQ(socket.sent, (Lines{kLogin, kPacket}));
    // Ends the first session so the next click starts at once instead of waiting for answers.
    socket.peerClose();
    // And the other way round.
    socket.sent.clear();
    clickSend();
    Control<QCheckBox>(*window, "CheckBoxProxy")->setChecked(true);
    socket.establish();
    EXPECT_EQ(socket.port, 14580);
    EXPECT_EQ(socket.sent, (Lines{"CONNECT 127.0.0.1:14580 HTTP/1.1\r\n\r\n", kLogin, kPacket}));
}

// arrange runs before the click and afterSend after it; opens counts the socket's opens for the
// case.
TEST_F(SessionTest, WaysASendEndsEarly) {
    struct Case {
        const char* name;
        std::function<void(tolvane::TForm1&, ScriptedClientSocket&)> arrange;
        std::function<void(ScriptedClientSocket&)> afterSend;  // the connection's part
        Lines log;
        Lines errors;
        int opens;
    };
    // A 64-character label is longer than a DNS name allows and the .invalid domain is reserved,
    // so the lookup fails without any network. The log keeps only the first line and no error box
    // appears.
    const std::string badHost = std::string(64, 'a') + ".invalid";
    const Case cases[] = {
        {"missing report",
         [](auto& w, auto&) {
             Control<QLineEdit>(w, "EditLocation")->setText(QStringLiteral("gone.txt"));
         },
         [](auto&) {},
         {},
         {"File not found."},
         0},
        {"host does not resolve",
         [&](auto& w, auto&) {
             Control<QLineEdit>(w, "EditServer")->setText(QString::fromStdString(badHost));
         },
         [](auto&) {},
         {"Direct connect to " + badHost},
         {},
         0},
        {"port is not a whole number",
         [](auto& w, auto&) {
             // The port is parsed after resolving, so the IP address line is logged before the
             // error.
             Control<QLineEdit>(w, "EditPort")->setText(QStringLiteral("14x80"));
         },
         [](auto&) {},
         {"Direct connect to 127.0.0.1", "IP address = 127.0.0.1"},
         {"'14x80' is not a valid integer value."},
         0},
        {"open fails at once",
         [](auto&, auto& s) { s.failNextOpen(); },
         [](auto&) {},
         {"Direct connect to 127.0.0.1", "IP address = 127.0.0.1"},
         {},
         0},
        {"connect refused later",
         [](auto&, auto&) {},
         [](auto& s) { s.refuse(10061); },
         {"Direct connect to 127.0.0.1", "IP address = 127.0.0.1"},
         {"Asynchronous socket error 10061."},
         1},
        {"connect timed out later",
         [](auto&, auto&) {},
         [](auto& s) { s.refuse(10060); },
         {"Direct connect to 127.0.0.1", "IP address = 127.0.0.1"},
         {"Asynchronous socket error 10060."},
         1},
        {"a send fails",
         [](auto&, auto& s) { s.failNextSend(10054, "Connection reset by peer"); },
         [](auto& s) { s.establish(); },
         {"Direct connect to 127.0.0.1", "IP address = 127.0.0.1", "Connected",
          "Send login information", kLoginLog, "ClientSocket1Disconnect"},
         {"Windows socket error: Connection reset by peer (10054), on API 'send'"},
         1},
    };
    // A send that fails after connecting logs the socket's disconnect line but not "Disconnect";
    // an open that fails at once shows no message and counts no open.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClientSocket s;
        WindowHarness h;
        WriteConfig(DefaultConfigLines());
        WriteFile("wxdata.txt", "t\r\nW\r\n");
        // No loop is given: none of these cases waits on a timer.
        tolvane::TForm1& w = h.create(s);
        Control<QLineEdit>(w, "EditServer")->setText(QStringLiteral("127.0.0.1"));
        // Preset so the missing-report case can show the label is left untouched.
        Control<QLabel>(w, "Label6")->setText(QStringLiteral("before"));
        c.arrange(w, s);
        Control<QPushButton>(w, "ButtonSend")->click();
        c.afterSend(s);
        EXPECT_EQ(w.logLines(), c.log);
        EXPECT_EQ(h.errors.messages, c.errors);
        EXPECT_EQ(s.opens, c.opens);
        EXPECT_FALSE(s.active());
        // Only the missing-report case expects the label unchanged.
        if (c.errors == Lines{"File not found."}) {
            EXPECT_EQ(Control<QLabel>(w, "Label6")->text().toStdString(), "before");
        }
    }
}

// A click before the connection is made abandons the pending attempt and opens a new one; both
// attempts' first two log lines remain.
TEST_F(SessionTest, ASendWhileAnAttemptIsPendingReplacesIt) {
    clickSend();
    WriteFile("wxdata.txt", "later\r\nW2\r\n");
    // The replacement reads the changed report, so the only packet sent ends in "W2".
    clickSend();
    EXPECT_EQ(socket.calls, (Lines{"open", "abandon", "open"}));
    socket.establish();
    EXPECT_EQ(socket.sent, (Lines{kLogin, "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_W2\r\n"}));
    EXPECT_EQ(log(), (Lines{"Direct connect to 127.0.0.1", "IP address = 127.0.0.1",
                            "Direct connect to 127.0.0.1", "IP address = 127.0.0.1", "Connected",
                            "Send login information", kLoginLog}));
}

// Data comes only on an established connection, whose session is by then waiting for the answers:
// what arrives is read as the server's answer, and only the login answer reaches the log.
TEST_F(SessionTest, DataReadOnAnOpenConnectionIsTakenAsTheAnswer) {
    clickSend();
    socket.establish();
    // A direct session does not parse an HTTP header as a proxy answer; none of these lines is a
    // login answer, so nothing is logged and the wait goes on.
    socket.arrive("HTTP/1.0 200 Connection established\r\n\r\n# aprsc\r\n");
    const Lines sent = {"Direct connect to 127.0.0.1", "IP address = 127.0.0.1", "Connected",
                        "Send login information", kLoginLog};
    EXPECT_EQ(log(), sent);
    EXPECT_TRUE(socket.active());
    EXPECT_TRUE(harness.errors.messages.empty());
}

// setQueued reports bytes the socket has not yet written, which postpones the settle close.
TEST_F(SessionTest, APacketStillGoingOutKeepsTheConnectionOpenUpToTheLimit) {
    clickSend();
    socket.establish();
    socket.setQueued(4096);
    socket.arrive(std::string(kLogresp) + "\r\n");
    // Three settle periods pass and the connection stays open while 4096 bytes are queued.
    loop.runFor(SenderSession::kSettle * 3);
    EXPECT_TRUE(socket.active()) << "closed over a packet not yet written";
    socket.setQueued(0);
    // Once the queue empties, the close comes within kSettle + 1ms.
    loop.runFor(SenderSession::kSettle + 1ms);
    EXPECT_FALSE(socket.active());
    EXPECT_EQ(log().back(), "Disconnect");

    // A connection that cannot take the rest is closed at the limit all the same.
    clickSend();
    socket.establish();
    socket.setQueued(4096);
    socket.arrive(std::string(kLogresp) + "\r\n");
    // At kAnswerLimit - 1ms it is still open; by kAnswerLimit + 1ms it is closed although 4096
    // bytes remain queued.
    loop.runFor(SenderSession::kAnswerLimit - 1ms);
    EXPECT_TRUE(socket.active());
    loop.runFor(2ms);
    EXPECT_FALSE(socket.active());
}

// What a send does with a report line too long to hold in memory: the file error of a failed read,
// not an allocation failure's own text, and nothing is connected.
TEST_F(SessionTest, AReportTooLargeForMemoryEndsTheSendWithAFileError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends the program on a failed allocation instead of throwing";
#else
    // One line of 8 GB of NUL bytes, in a sparse file that takes no disk.
    const int fd = ::open("wxdata.txt", O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 8LL << 30), 0);
    ::close(fd);
    // The child may grow by a few hundred megabytes, far less than the line.
    const auto limit = [] {
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        statm >> pages;
        const rlim_t bytes =
            static_cast<rlim_t>(pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE))) +
            (512ULL << 20);
        const rlimit r{bytes, bytes};
        return ::setrlimit(RLIMIT_AS, &r) == 0 ? std::string() : std::string("setrlimit failed");
    };
    // The limit and the failing allocation happen in a child process, so the test process keeps
    // its own limits; the body sums up the errors, log and opens as one string.
    const auto result = testsupport::RunInChild(limit, [this] {
        clickSend();
        std::string out;
        for (const auto& m : harness.errors.messages) {
            out += m + "|";
        }
        return out + std::to_string(log().size()) + " log lines, " + std::to_string(socket.opens) +
               " opens";
    });
    EXPECT_EQ(result.code, 0) << result.output;
    // Each message is followed by "|", so the expected string means exactly one error, no log line
    // and no open.
    EXPECT_EQ(result.output, "I/O error 12.|0 log lines, 0 opens");
#endif
}

}  // namespace
