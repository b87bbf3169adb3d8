#include "sender/session/qt_client_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/winsock_errors.h"

namespace tolvane {
namespace {

// Winsock's "address not valid in its context": what a port outside 0 to 65535 or a text that is
// no dotted address amounts to.
constexpr int kAddressNotAvailable = 10049;
// Winsock's "not a socket", for a connected descriptor Qt would not take.
constexpr int kNotASocket = 10038;

SocketError SystemSocketError(int err, const std::string& api) {
    const int code = platform::WinsockErrorFromErrno(err);
    return SocketError(code, SocketErrorMessage(platform::SystemErrorText(err), code, api));
}

}  // namespace

QtClientSocket::QtClientSocket() = default;

QtClientSocket::~QtClientSocket() {
    // Sockets are deleted here, while the members their handlers use still exist.
    if (socket_ != nullptr) {
        socket_->disconnect(this);
        delete socket_;
        socket_ = nullptr;
    }
    delete connectNotifier_;
    if (connectFd_ >= 0) {
        ::close(connectFd_);
    }
}

void QtClientSocket::setAddress(const std::string& dotted) {
    if (active()) {
        throw platform::AppError(kChangeWhileActiveMessage);
    }
    address_ = dotted;
}

void QtClientSocket::setPort(int port) {
    if (active()) {
        throw platform::AppError(kChangeWhileActiveMessage);
    }
    port_ = port;
}

void QtClientSocket::open() {
    if (active()) {
        throw platform::AppError(kChangeWhileActiveMessage);
    }
    forget();
    sockaddr_in target{};
    target.sin_family = AF_INET;
    if (port_ < 0 || port_ > 65535 ||
        ::inet_pton(AF_INET, address_.c_str(), &target.sin_addr) != 1) {
        // Not something to connect to, rather than a port cut to 16 bits.
        postError(kAddressNotAvailable);
        return;
    }
    target.sin_port = htons(static_cast<std::uint16_t>(port_));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw SystemSocketError(errno, "socket");
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 &&
        errno != EINPROGRESS && errno != EINTR) {
        // Even a refusal the system knows at once is the connect's outcome, reported as the
        // event, as it is for a refusal that takes a round trip.
        const int err = errno;
        ::close(fd);
        postError(platform::WinsockErrorFromErrno(err));
        return;
    }
    state_ = State::Connecting;
    connectFd_ = fd;
    connectNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(connectNotifier_, &QSocketNotifier::activated, this, &QtClientSocket::onConnectReady);
}

void QtClientSocket::onConnectReady() {
    connectNotifier_->setEnabled(false);
    int err = 0;
    socklen_t length = sizeof err;
    if (::getsockopt(connectFd_, SOL_SOCKET, SO_ERROR, &err, &length) != 0) {
        err = errno;
    }
    if (err == 0) {
        postEvent([this] { establish(); });
        return;
    }
    forget();
    postError(platform::WinsockErrorFromErrno(err));
}

void QtClientSocket::establish() {
    const int fd = connectFd_;
    connectFd_ = -1;
    if (connectNotifier_ != nullptr) {
        connectNotifier_->deleteLater();
        connectNotifier_ = nullptr;
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        delete socket;
        state_ = State::Inactive;
        if (handlers_.error) {
            handlers_.error(kNotASocket);
        }
        return;
    }
    socket_ = socket;
    state_ = State::Connected;
    established_ = true;
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
        postEvent([this] {
            if (handlers_.read) {
                handlers_.read();
            }
        });
    });
    connect(socket_, &QTcpSocket::disconnected, this, &QtClientSocket::onPeerClosed);
    if (handlers_.connected) {
        handlers_.connected();
    }
}

void QtClientSocket::onPeerClosed() {
    QTcpSocket* socket = socket_;
    if (socket == nullptr) {
        return;
    }
    const QByteArray rest = socket->readAll();
    unread_.append(rest.constData(), static_cast<std::size_t>(rest.size()));
    socket->disconnect(this);
    socket->deleteLater();
    socket_ = nullptr;
    state_ = State::Inactive;
    postEvent([this] {
        established_ = false;
        if (handlers_.disconnected) {
            handlers_.disconnected();
        }
    });
}

void QtClientSocket::postEvent(std::function<void()> event) {
    const std::uint64_t generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, event = std::move(event)] {
            if (generation == generation_) {
                event();
            }
        },
        Qt::QueuedConnection);
}

void QtClientSocket::postError(int code) {
    postEvent([this, code] {
        if (handlers_.error) {
            handlers_.error(code);
        }
    });
}

void QtClientSocket::forget() {
    ++generation_;
    state_ = State::Inactive;
    established_ = false;
    unread_.clear();
    if (connectNotifier_ != nullptr) {
        connectNotifier_->setEnabled(false);
        connectNotifier_->deleteLater();
        connectNotifier_ = nullptr;
    }
    if (connectFd_ >= 0) {
        ::close(connectFd_);
        connectFd_ = -1;
    }
    if (socket_ != nullptr) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
}

int QtClientSocket::sendText(const std::string& text) {
    if (state_ != State::Connected || socket_ == nullptr) {
        failSend(ENOTCONN);
    }
    const int fd = static_cast<int>(socket_->socketDescriptor());
    const std::size_t size = std::min<std::size_t>(text.size(), INT_MAX);
    std::size_t sent = 0;
    // Straight to the system while nothing waits before it; the rest waits in Qt's buffer, which
    // writes it as the connection drains.
    while (socket_->bytesToWrite() == 0 && sent < size) {
        const ssize_t n = ::send(fd, text.data() + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        }
        failSend(errno);
    }
    if (sent < size) {
        socket_->write(text.data() + sent, static_cast<qint64>(size - sent));
    }
    return static_cast<int>(size);
}

std::size_t QtClientSocket::queued() const {
    return socket_ != nullptr ? static_cast<std::size_t>(socket_->bytesToWrite()) : 0;
}

void QtClientSocket::failSend(int err) {
    const SocketError error = SystemSocketError(err, "send");
    if (established_ && handlers_.disconnected) {
        handlers_.disconnected();
    }
    forget();
    throw error;
}

void QtClientSocket::close() {
    if (state_ != State::Connected) {
        forget();  // nothing was open; queued events of an attempt or a closed peer go too
        return;
    }
    if (handlers_.disconnected) {
        handlers_.disconnected();
    }
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    if (socket != nullptr) {
        // Whatever the peer sent and nobody read goes first: closing over unread bytes would make
        // the system reset the connection instead of ending it in order.
        socket->disconnect(this);
        socket->readAll();
        const int fd = static_cast<int>(socket->socketDescriptor());
        char sink[4096];
        while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        socket->close();
        socket->deleteLater();
    }
    forget();
}

std::string QtClientSocket::readAll() {
    std::string bytes = std::move(unread_);
    unread_.clear();
    if (socket_ != nullptr) {
        const QByteArray more = socket_->readAll();
        bytes.append(more.constData(), static_cast<std::size_t>(more.size()));
    }
    return bytes;
}

}  // namespace tolvane
