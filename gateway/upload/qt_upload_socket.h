// The upload socket over QTcpSocket. Qt's own signals only update the state here; every event the
// program sees is posted to the event queue and checked against the connection it belongs to, so
// an event of a connection that has since been closed never reaches the program.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "gateway/upload/upload_socket.h"

namespace zephrix {

class QtUploadSocket : public QObject, public UploadSocket {
    Q_OBJECT
public:
    /// Where the socket stands, as the program sees it.
    enum class State {
        Closed,      // no connection: settings may change, connect may be called
        Connecting,  // an attempt is under way
        Connected,   // the connection is made; texts may be sent
        Ended,       // the peer or the network ended it; the session-closed event is on its way
    };

    QtUploadSocket();
    ~QtUploadSocket() override;
    QtUploadSocket(const QtUploadSocket&) = delete;
    QtUploadSocket& operator=(const QtUploadSocket&) = delete;

    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }

    void setNoSocksAuthentication() override {}
    void setProto(const std::string& proto) override;
    void setAddr(const std::string& addr) override;
    void setPort(const std::string& port) override;

    void connect() override;
    void sendText(const std::string& text) override;
    void close() override;
    void abort() override;

    State state() const { return state_; }
    const std::string& proto() const { return proto_; }
    const std::string& addr() const { return addr_; }
    const std::string& port() const { return port_; }

private:
    void setSetting(std::string& setting, const std::string& value);
    // The address to connect to: a dotted IPv4 address as it is, a name through a blocking
    // look-up (its first IPv4 address). Null when there is none.
    QHostAddress resolve() const;

    void onConnected();
    void onBytesWritten(qint64 bytes);
    void onErrorOccurred(QAbstractSocket::SocketError error);
    void onDisconnected();
    void connectionEnded();

    // Closes the Qt socket, forgets the settings and runs the session-closed handler, once.
    void finishConnection();
    void dropQtSocket();
    void postError();
    void postForConnection(std::function<void()> call);
    // Runs a handler of the program; an exception escaping it aborts the socket.
    void invoke(std::function<void()> handler);

    QTcpSocket socket_;
    Handlers handlers_;
    State state_ = State::Closed;
    std::string proto_ = "tcp";
    std::string addr_;
    std::string port_;
    // Numbers each connection; bumped when one opens and when it closes.
    std::uint64_t connection_ = 0;
    // Byte counts, from the start of the connection, at which each queued text has left.
    std::deque<qint64> sendEnds_;
    qint64 queued_ = 0;
    qint64 written_ = 0;
    bool droppingQtSocket_ = false;
};

}  // namespace zephrix
