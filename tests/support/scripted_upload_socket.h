// An upload socket on the simulated event loop, talking to scripted peers instead of the network.
// It keeps the contract of the real socket:
//  - a setting different from the current one is refused through the error event unless the
//    socket is closed; an equal one is always accepted;
//  - connect never throws (unless a peer is scripted to, see Peer::connectThrows) and reports
//    every failure before the attempt (not closed, no address or port, a port that is no number,
//    a failed look-up) through the error event;
//  - send-complete once when the connection is made and once per text handed over, always
//    from the event queue; session-closed at most once per connection, inside close and abort,
//    and never when no connection was opened;
//  - close and abort forget address and port (protocol back to "tcp");
//  - an exception escaping a handler is caught here and aborts the socket.
// Peers are scripted per endpoint (host and port as the socket holds them, i.e. trimmed), with a
// default for every other endpoint. Everything the program does is recorded with virtual times.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gateway/upload/upload_socket.h"
#include "tests/support/simulated_event_loop.h"

namespace testsupport {

class ScriptedUploadSocket : public zephrix::UploadSocket {
public:
    /// How a peer behaves.
    struct Peer {
        enum class Answer {
            Accept,       // the connection is made `answerAfter` after the connect call
            Refuse,       // the attempt fails `answerAfter` after the call (session closed)
            NeverAnswer,  // the attempt stays pending (see giveUpAfter)
            LookupFails,  // the name cannot be looked up: error event, no connection opened
        };
        Answer answer = Answer::Accept;
        Millis answerAfter{50};
        /// NeverAnswer only: the attempt fails by itself this long after the call, as the
        /// network stack's own connect time-out would. Unset: pending until closed or aborted.
        std::optional<Millis> giveUpAfter;
        /// How long each text takes to be handed to the network.
        Millis handOverAfter{0};
        /// The server closes the connection this long after it was made.
        std::optional<Millis> closeAfter;
        /// The server closes the connection once it has received this many texts (0: never).
        int closeAfterTexts = 0;
        /// Sending the text with this number (from 1) finds the connection reset: no
        /// send-complete for it, the session closes (0: never).
        int resetAtText = 0;
        /// Breaks the contract on purpose: connect throws, as an exception from elsewhere in
        /// the connect step would (for the caller's handling of one).
        bool connectThrows = false;
    };

    enum class State { Closed, Connecting, Connected };

    /// One connection opened by connect.
    struct Connection {
        int id = 0;  // from 1
        std::string host;
        std::string port;
        Millis attemptAt{0};
        std::optional<Millis> connectedAt;
        std::optional<Millis> closedAt;
        std::string closedBy;  // "close", "abort", "refused", "peer", "reset", "gave up"
        std::vector<std::pair<Millis, std::string>> texts;  // every text sent, when it was sent
    };

    explicit ScriptedUploadSocket(SimulatedEventLoop& loop) : loop_(loop) {}
    ~ScriptedUploadSocket() override;

    /// Scripts the peer at `host`:`port`.
    void setPeer(const std::string& host, const std::string& port, Peer peer) {
        peers_[{host, port}] = std::move(peer);
    }
    /// Scripts every peer without a script of its own.
    void setDefaultPeer(Peer peer) { defaultPeer_ = std::move(peer); }

    // zephrix::UploadSocket
    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
    void setNoSocksAuthentication() override { trace("socks none"); }
    void setProto(const std::string& proto) override { set("proto", proto_, proto); }
    void setAddr(const std::string& addr) override { set("addr", addr_, addr); }
    void setPort(const std::string& port) override { set("port", port_, port); }
    void connect() override;
    void sendText(const std::string& text) override;
    void close() override;
    void abort() override;

    // What the program did.
    State state() const { return state_; }
    const std::string& proto() const { return proto_; }
    const std::string& addr() const { return addr_; }
    const std::string& port() const { return port_; }
    const std::vector<Connection>& connections() const { return connections_; }
    /// Every text sent on any connection, in order.
    std::vector<std::string> allTexts() const;
    /// Connect calls, including those that opened nothing.
    int connectCalls() const { return connectCalls_; }
    /// Error events raised (delivered or still queued).
    int errorEvents() const { return errorEvents_; }
    /// Settings refused because the socket was not closed.
    int refusedSettings() const { return refusedSettings_; }
    int closeCalls() const { return closeCalls_; }
    int abortCalls() const { return abortCalls_; }
    /// Exceptions that escaped a handler (each aborted the socket).
    int handlerExceptions() const { return handlerExceptions_; }
    /// One line per operation and event, "<ms> <what>", for failure messages and order checks.
    const std::vector<std::string>& log() const { return log_; }
    /// The number of the first log line containing `what`, -1 when none does.
    int logIndex(const std::string& what) const;

private:
    void set(const char* name, std::string& setting, const std::string& value);
    const Peer& peerFor(const std::string& host, const std::string& port) const;
    Connection& current() { return connections_.back(); }
    // Runs `call` after `delay` if the connection open now is still open then.
    void later(Millis delay, std::function<void()> call);
    void postError(const std::string& why);
    void peerEnds(const std::string& how);
    void finishConnection(const std::string& how);
    void invoke(const char* what, std::function<void()> handler);
    void trace(const std::string& what);

    SimulatedEventLoop& loop_;
    Handlers handlers_;
    std::map<std::pair<std::string, std::string>, Peer> peers_;
    Peer defaultPeer_;
    Peer peer_;  // the script of the open connection
    State state_ = State::Closed;
    std::string proto_ = "tcp";
    std::string addr_;
    std::string port_;
    std::uint64_t generation_ = 0;  // bumped when a connection opens and when it closes
    int textsSent_ = 0;
    std::vector<Connection> connections_;
    int connectCalls_ = 0;
    int errorEvents_ = 0;
    int refusedSettings_ = 0;
    int closeCalls_ = 0;
    int abortCalls_ = 0;
    int handlerExceptions_ = 0;
    std::vector<std::string> log_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace testsupport
