// One send through the window with a scripted connection object: the log lines, the bytes in
// order, the proxy request, and every way a send ends early.
#include <gtest/gtest.h>

#include "tests/sender/sender_test_support.h"

namespace {

using namespace sendertest;
using Lines = std::vector<std::string>;

constexpr char kLoginLog[] = "user CALL pass *SECRET* vers Tolvane v1 filter /";
constexpr char kLogin[] = "user CALL pass 24680 vers Tolvane v1 filter /\r\n";
constexpr char kPacket[] = "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_W\r\n";

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteConfig(DefaultConfigLines());
        WriteFile("wxdata.txt", "Mar 05 2026 07:09\r\nW\r\n");
        window = &harness.create(socket);
        window->EditServer->setText(QStringLiteral("127.0.0.1"));
        window->EditAPRSPass->setText(QStringLiteral("24680"));
        window->EditComment->clear();
    }
    Lines log() const { return window->logLines(); }

    ScriptedClientSocket socket;  // outlives the window
    WindowHarness harness;
    tolvane::TForm1* window = nullptr;
};

TEST_F(SessionTest, DirectSendLogsEveryStepAndSendsLoginThenPacket) {
    window->ButtonSend->click();
    EXPECT_EQ(log(), (Lines{"Direct connect to 127.0.0.1", "IP address = 127.0.0.1"}));
    EXPECT_EQ(socket.address, "127.0.0.1");
    EXPECT_EQ(socket.port, 14580);
    EXPECT_EQ(socket.opens, 1);
    EXPECT_EQ(window->Label6->text().toStdString(), "Mar 05 2026 07:09");
    EXPECT_EQ(window->Label7->text().toStdString(), "W");

    socket.establish();
    EXPECT_EQ(log(), (Lines{"Direct connect to 127.0.0.1", "IP address = 127.0.0.1", "Connected",
                            "Send login information", kLoginLog, "ClientSocket1Disconnect",
                            "Disconnect"}));
    EXPECT_EQ(socket.sent, (Lines{kLogin, kPacket}));
    EXPECT_EQ(socket.calls, (Lines{"open", "send", "send", "close"}));
    EXPECT_EQ(window->Memo1->toPlainText().indexOf(QStringLiteral("24680")), -1);
    EXPECT_TRUE(harness.errors.messages.empty());
}

TEST_F(SessionTest, ProxySendAsksForTheTunnelWithTheServerAsTyped) {
    window->EditServer->setText(QStringLiteral("euro.aprs2.net"));
    window->EditProxyServer->setText(QStringLiteral("localhost"));
    window->EditComment->setText(QStringLiteral("WX Test"));
    window->CheckBoxProxy->setChecked(true);
    window->ButtonSend->click();
    EXPECT_EQ(socket.port, 3128);
    socket.establish();
    EXPECT_EQ(log(), (Lines{"Connect to proxy localhost", "IP address = 127.0.0.1", "Connected",
                            "Send login information", kLoginLog, "ClientSocket1Disconnect",
                            "Disconnect"}));
    EXPECT_EQ(socket.sent, (Lines{"CONNECT euro.aprs2.net:14580 HTTP/1.1\r\n\r\n", kLogin,
                                  "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_WWX Test\r\n"}));
}

TEST_F(SessionTest, TheProxyBoxIsReadAgainWhenTheConnectionIsMade) {
    // Ticked at the send, unticked before the connection: the proxy is dialled, no request goes.
    window->EditProxyServer->setText(QStringLiteral("127.0.0.1"));
    window->CheckBoxProxy->setChecked(true);
    window->ButtonSend->click();
    window->CheckBoxProxy->setChecked(false);
    socket.establish();
    EXPECT_EQ(socket.port, 3128);
    EXPECT_EQ(socket.sent, (Lines{kLogin, kPacket}));
    // And the other way round.
    socket.sent.clear();
    window->ButtonSend->click();
    window->CheckBoxProxy->setChecked(true);
    socket.establish();
    EXPECT_EQ(socket.port, 14580);
    EXPECT_EQ(socket.sent, (Lines{"CONNECT 127.0.0.1:14580 HTTP/1.1\r\n\r\n", kLogin, kPacket}));
}

TEST_F(SessionTest, WaysASendEndsEarly) {
    struct Case {
        const char* name;
        std::function<void(tolvane::TForm1&, ScriptedClientSocket&)> arrange;
        std::function<void(ScriptedClientSocket&)> afterSend;  // the connection's part
        Lines log;
        Lines errors;
        int opens;
    };
    const std::string badHost = std::string(64, 'a') + ".invalid";
    const Case cases[] = {
        {"missing report",
         [](auto& w, auto&) { w.EditLocation->setText(QStringLiteral("gone.txt")); },
         [](auto&) {},
         {},
         {"File not found."},
         0},
        {"host does not resolve",
         [&](auto& w, auto&) { w.EditServer->setText(QString::fromStdString(badHost)); },
         [](auto&) {},
         {"Direct connect to " + badHost},
         {},
         0},
        {"port is not a whole number",
         [](auto& w, auto&) { w.EditPort->setText(QStringLiteral("14x80")); },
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClientSocket s;
        WindowHarness h;
        WriteConfig(DefaultConfigLines());
        WriteFile("wxdata.txt", "t\r\nW\r\n");
        tolvane::TForm1& w = h.create(s);
        w.EditServer->setText(QStringLiteral("127.0.0.1"));
        w.Label6->setText(QStringLiteral("before"));
        c.arrange(w, s);
        w.ButtonSend->click();
        c.afterSend(s);
        EXPECT_EQ(w.logLines(), c.log);
        EXPECT_EQ(h.errors.messages, c.errors);
        EXPECT_EQ(s.opens, c.opens);
        EXPECT_FALSE(s.active());
        if (c.errors == Lines{"File not found."}) {
            EXPECT_EQ(w.Label6->text().toStdString(), "before");
        }
    }
}

TEST_F(SessionTest, ASendWhileAnAttemptIsPendingReplacesIt) {
    window->ButtonSend->click();
    WriteFile("wxdata.txt", "later\r\nW2\r\n");
    window->ButtonSend->click();
    EXPECT_EQ(socket.calls, (Lines{"open", "abandon", "open"}));
    socket.establish();
    EXPECT_EQ(socket.sent, (Lines{kLogin, "UUDD>APRS,TCPIP*:@050709z5524.00N/03755.00E_W2\r\n"}));
    EXPECT_EQ(log(), (Lines{"Direct connect to 127.0.0.1", "IP address = 127.0.0.1",
                            "Direct connect to 127.0.0.1", "IP address = 127.0.0.1", "Connected",
                            "Send login information", kLoginLog, "ClientSocket1Disconnect",
                            "Disconnect"}));
}

TEST_F(SessionTest, DataReadOnAnOpenConnectionIsLoggedLineByLine) {
    window->ButtonSend->click();
    socket.arrive("HTTP/1.0 200 Connection established\r\n\r\n# aprsc\r\n");
    EXPECT_EQ(log(),
              (Lines{"Direct connect to 127.0.0.1", "IP address = 127.0.0.1", "ClientSocket1Read",
                     "HTTP/1.0 200 Connection established", "", "# aprsc", ""}));
}

}  // namespace
