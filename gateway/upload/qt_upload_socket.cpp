/*
 * Runs the program's upload socket over a QTcpSocket. Settings are trimmed and may change only
 * while Closed. connect() checks the protocol, address and port, resolves an IPv4 address with a
 * blocking look-up, numbers the new connection and starts Qt's attempt. Qt's signals update the
 * state and byte counts, then post dataSent, error or a deferred teardown to the event queue,
 * dropping connection-bound events once the connection number has moved on. close(), abort() and a
 * deferred teardown all end in finishConnection(), which resets the settings and runs
 * sessionClosed directly.
 */
#include "gateway/upload/qt_upload_socket.h"

#include <sys/socket.h>

#include <QHostInfo>
#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/text.h"

namespace zephrix {
namespace {

// Accepts one to five decimal digits in 1..65535: "14580" gives 14580, while "0", "65536" and
// "80a" give nothing. The length limit keeps stoi from overflowing.
std::optional<quint16> PortNumber(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return std::nullopt;
    }
    const int value = std::stoi(text);
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<quint16>(value);
}

// Case-insensitive, so "tcp" and "Tcp" both match.
bool IsTcp(const std::string& proto) {
    return platform::UpperCase(proto) == "TCP";
}

}  // namespace

QtUploadSocket::QtUploadSocket() {
    QObject::connect(&socket_, &QTcpSocket::connected, this, &QtUploadSocket::onConnected);
    QObject::connect(&socket_, &QTcpSocket::bytesWritten, this, &QtUploadSocket::onBytesWritten);
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, this, &QtUploadSocket::onErrorOccurred);
    QObject::connect(&socket_, &QTcpSocket::disconnected, this, &QtUploadSocket::onDisconnected);
    // Nothing the server says matters, but unread bytes would turn our close into a reset that
    // can make the server drop what we sent.
    QObject::connect(&socket_, &QTcpSocket::readyRead, this, [this] { socket_.readAll(); });
}

// Handlers are emptied first so that no program handler runs while the Qt socket is torn down.
QtUploadSocket::~QtUploadSocket() {
    handlers_ = {};
    dropQtSocket();
}

void QtUploadSocket::setProto(const std::string& proto) {
    setSetting(proto_, proto);
}

void QtUploadSocket::setAddr(const std::string& addr) {
    setSetting(addr_, addr);
}

void QtUploadSocket::setPort(const std::string& port) {
    setSetting(port_, port);
}

// A value that is unchanged after trimming is accepted in any state. A real change outside Closed
// keeps the old value and posts an error.
void QtUploadSocket::setSetting(std::string& setting, const std::string& value) {
    std::string trimmed = platform::Trim(value);
    if (trimmed == setting) {
        return;
    }
    if (state_ != State::Closed) {
        postError();
        return;
    }
    setting = std::move(trimmed);
}

// An IPv6 literal gives a null address rather than falling back to a name look-up.
QHostAddress QtUploadSocket::resolve() const {
    QHostAddress address;
    const QString host = QString::fromStdString(addr_);
    if (address.setAddress(host)) {
        return address.protocol() == QAbstractSocket::IPv4Protocol ? address : QHostAddress();
    }
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress& candidate : info.addresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
            return candidate;
        }
    }
    return QHostAddress();
}

// A refusal only posts an error and leaves the state Closed.
void QtUploadSocket::connect() {
    if (state_ != State::Closed || !IsTcp(proto_) || addr_.empty()) {
        postError();
        return;
    }
    const std::optional<quint16> port = PortNumber(port_);
    if (!port) {
        postError();
        return;
    }
    const QHostAddress address = resolve();
    if (address.isNull()) {
        postError();
        return;
    }
    // The new connection number makes queued events of any earlier connection void, and the
    // counters restart so byte counts start from this connection's first byte.
    state_ = State::Connecting;
    ++connection_;
    sendEnds_.clear();
    queued_ = 0;
    written_ = 0;
    // Qt may report an immediate failure inside this call; the handlers only post.
    socket_.connectToHost(address, *port);
}

void QtUploadSocket::sendText(const std::string& text) {
    if (text.empty()) {
        return;
    }
    if (state_ != State::Connected) {
        postError();
        return;
    }
    const qint64 size = static_cast<qint64>(text.size());
    // A short or failed write counts as an error, and nothing is recorded for it.
    if (socket_.write(text.data(), size) != size) {
        postError();
        return;
    }
    // For example, texts of 30 and 12 bytes record ends at 30 and 42.
    queued_ += size;
    sendEnds_.push_back(queued_);
}

void QtUploadSocket::close() {
    if (state_ == State::Closed) {
        return;
    }
    if (state_ == State::Connected) {
        // Hand over what the network takes now; then the orderly end of our sending side.
        // Any bytesWritten this emits only posts events of a connection about to be closed.
        if (socket_.bytesToWrite() > 0) {
            socket_.flush();
        }
        const qintptr fd = socket_.socketDescriptor();
        if (fd >= 0) {
            ::shutdown(static_cast<int>(fd), SHUT_WR);
        }
    }
    // From Connecting or Ended, closing skips the flush and the shutdown and goes straight to
    // teardown.
    finishConnection();
}

void QtUploadSocket::abort() {
    if (state_ == State::Closed) {
        return;
    }
    finishConnection();
}

void QtUploadSocket::finishConnection() {
    dropQtSocket();
    state_ = State::Closed;
    // Bumping the number discards every queued dataSent and deferred teardown of the connection
    // just finished.
    ++connection_;
    sendEnds_.clear();
    proto_ = "tcp";
    addr_.clear();
    port_.clear();
    invoke(handlers_.sessionClosed);
}

void QtUploadSocket::dropQtSocket() {
    // abort() emits disconnected() at once; that is our own doing, not the peer's.
    droppingQtSocket_ = true;
    socket_.abort();
    droppingQtSocket_ = false;
}

void QtUploadSocket::onConnected() {
    if (state_ != State::Connecting) {
        return;
    }
    state_ = State::Connected;
    // Lingering on with a zero time-out: a close drops whatever the network still holds
    // instead of keeping the connection alive behind our back.
    const qintptr fd = socket_.socketDescriptor();
    if (fd >= 0) {
        const linger value{1, 0};
        ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &value, sizeof value);
    }
    // This dataSent carries no bytes; it tells the program the connection is up.
    postForConnection([this] { invoke(handlers_.dataSent); });
}

void QtUploadSocket::onBytesWritten(qint64 bytes) {
    if (state_ != State::Connected) {
        return;
    }
    written_ += bytes;
    // With ends at 30 and 42, reaching 35 written posts one dataSent, and reaching 42 posts the
    // second, so each text posts exactly one.
    while (!sendEnds_.empty() && sendEnds_.front() <= written_) {
        sendEnds_.pop_front();
        postForConnection([this] { invoke(handlers_.dataSent); });
    }
}

void QtUploadSocket::onErrorOccurred(QAbstractSocket::SocketError error) {
    if (droppingQtSocket_) {
        return;
    }
    if (state_ == State::Connecting) {
        connectionEnded();  // refused, unreachable, timed out: the attempt is over
        return;
    }
    if (state_ != State::Connected) {
        return;
    }
    // Errors that mean the connection is gone end it; any other error while connected only posts
    // an error.
    if (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::NetworkError ||
        socket_.state() != QAbstractSocket::ConnectedState) {
        connectionEnded();
        return;
    }
    postError();
}

void QtUploadSocket::onDisconnected() {
    if (!droppingQtSocket_) {
        connectionEnded();
    }
}

void QtUploadSocket::connectionEnded() {
    if (state_ != State::Connecting && state_ != State::Connected) {
        return;
    }
    // Ended at once, so later Qt signals are ignored. The queued teardown runs only if no close or
    // abort came first.
    state_ = State::Ended;
    postForConnection([this] {
        if (state_ == State::Ended) {
            finishConnection();
        }
    });
}

void QtUploadSocket::postError() {
    // Errors are not tied to a connection and still reach the program after a reconnect.
    QMetaObject::invokeMethod(
        this, [this] { invoke(handlers_.error); }, Qt::QueuedConnection);
}

void QtUploadSocket::postForConnection(std::function<void()> call) {
    // The number at posting time; the call is skipped if it differs when the event runs.
    const std::uint64_t connection = connection_;
    QMetaObject::invokeMethod(
        this,
        [this, connection, call = std::move(call)] {
            if (connection == connection_) {
                call();
            }
        },
        Qt::QueuedConnection);
}

void QtUploadSocket::invoke(std::function<void()> handler) {
    // A copy: the handler may replace the handlers while it runs.
    if (!handler) {
        return;
    }
    try {
        handler();
    } catch (...) {
        // If the sessionClosed handler run by this abort throws as well, the nested abort finds
        // the state Closed and does nothing.
        abort();
    }
}

}  // namespace zephrix
