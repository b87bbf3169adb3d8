// The connection object over Qt. The connect runs on a non-blocking socket of our own, so that a
// failure keeps the system's error number; the established connection is then handed to a
// QTcpSocket for reading. Sends go straight to the system's send buffer.
//
// close() ends a connection gracefully: after the disconnect event the sending side is shut down,
// and what the peer still sends (an APRS-IS banner, a proxy's answer) is read and dropped until the
// peer closes or the drain limit passes. Closing with those bytes unread would make Linux reset
// the connection, and the peer would drop the login and the packet it had not processed yet. To
// the caller the connection is closed at once: the next open() starts a new one.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <chrono>
#include <cstdint>
#include <set>

#include "sender/session/client_socket.h"

namespace tolvane {

class QtClientSocket : public QObject, public ClientSocket {
    Q_OBJECT
public:
    /// How long a closed connection waits for its peer to close.
    static constexpr std::chrono::milliseconds kDrainLimit{10000};

    explicit QtClientSocket(std::chrono::milliseconds drainLimit = kDrainLimit);
    ~QtClientSocket() override;

    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
    bool active() const override { return state_ != State::Inactive; }
    void setAddress(const std::string& dotted) override;
    void setPort(int port) override;
    void open() override;
    int sendText(const std::string& text) override;
    void close() override;
    void abandon() override { forget(); }
    std::string readAll() override;

    /// Closed connections still waiting for their peer to close.
    std::size_t draining() const { return drains_.size(); }

private:
    enum class State { Inactive, Connecting, Connected };

    void onConnectReady();
    void establish();
    void onPeerClosed();
    // Queues `event` to run later, unless the connection it belongs to has gone by then.
    void postEvent(std::function<void()> event);
    void postError(int code);
    // Drops the current connection and its queued events, without any event of its own.
    void forget();
    [[noreturn]] void failSend(int err);
    void drain(QTcpSocket* socket);
    void finishDrain(QTcpSocket* socket);

    Handlers handlers_;
    std::string address_;
    int port_ = 0;
    State state_ = State::Inactive;
    bool established_ = false;      // the connected event has run for this connection
    std::uint64_t generation_ = 0;  // one per connection; queued events carry it
    int connectFd_ = -1;
    QSocketNotifier* connectNotifier_ = nullptr;
    QTcpSocket* socket_ = nullptr;
    std::string unread_;  // what a connection the peer closed had left unread
    std::chrono::milliseconds drainLimit_;
    std::set<QTcpSocket*> drains_;
};

}  // namespace tolvane
