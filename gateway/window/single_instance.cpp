#include "gateway/window/single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <optional>

namespace zephrix {

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");

/// The user the process at the other end of a local socket ran as when it connected or
/// listened; nullopt when the system does not say.
std::optional<uid_t> PeerUser(qintptr fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (fd < 0 ||
        ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& name) : name_(name) {
    server_.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
}

QString SingleInstanceGuard::NameFor(const QString& title, const std::string& storeFile) {
    // A name starting with "/" is taken as it stands; any other would be put under the user's
    // temporary folder, which differs between users. The store's path is hashed to keep the
    // name within the socket address's length.
    const QByteArray store =
        QCryptographicHash::hash(QByteArray::fromStdString(storeFile), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QStringLiteral("/") + title + QStringLiteral("/") + QString::fromLatin1(store);
}

bool SingleInstanceGuard::claim() {
    if (server_.listen(name_)) {
        return true;
    }
    if (server_.serverError() == QAbstractSocket::AddressInUseError) {
        return false;
    }
    qWarning("Zephrix: no single-instance lock (%s); running without one",
             qPrintable(server_.errorString()));
    return true;
}

SingleInstanceGuard::Answer SingleInstanceGuard::askRunningCopyToShow(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        QLocalSocket socket;
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(name_);
        if (socket.waitForConnected(500)) {
            if (PeerUser(socket.socketDescriptor()) != ::geteuid()) {
                socket.abort();
                return Answer::OtherUser;
            }
            socket.write(kShowRequest);
            const bool written = socket.waitForBytesWritten(2000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) {
                socket.waitForDisconnected(1000);
            }
            return written ? Answer::Shown : Answer::NoAnswer;
        }
        if (deadline.hasExpired()) {
            return Answer::NoAnswer;
        }
        QThread::msleep(100);
    }
}

void SingleInstanceGuard::onNewConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // Any local user can reach a name in the abstract namespace; only this user's own later
        // copies may bring the window forward.
        if (PeerUser(socket->socketDescriptor()) != ::geteuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto read = [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() == kShowRequest) {
                    emit showRequested();
                }
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        connect(socket, &QLocalSocket::disconnected, this, [socket, read] {
            read();
            socket->deleteLater();
        });
        read();
    }
}

}  // namespace zephrix
