// The connection object over Qt. The connect runs on a non-blocking socket of our own, so that a
// failure keeps the system's error number; the established connection is then handed to a
// QTcpSocket for reading. Sends go straight to the system's send buffer.
//
// close() is an ordinary close with nothing left unread: what the peer sent and nobody read is
// read and dropped first, since closing over unread bytes makes Linux reset the connection, and a
// peer that is reset drops what it has not handled yet. The sending side is never shut down on its
// own before: an HTTP proxy takes that as the end of the tunnel.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <cstdint>

#include "sender/session/client_socket.h"

namespace tolvane {

class QtClientSocket : public QObject, public ClientSocket {
    Q_OBJECT
public:
    QtClientSocket();
    ~QtClientSocket() override;

    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
    bool active() const override { return state_ != State::Inactive; }
    void setAddress(const std::string& dotted) override;
    void setPort(int port) override;
    void open() override;
    int sendText(const std::string& text) override;
    std::size_t queued() const override;
    void close() override;
    void abandon() override { forget(); }
    std::string readAll() override;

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
};

}  // namespace tolvane
