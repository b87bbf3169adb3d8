#include "gateway/window/single_instance.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

namespace zephrix {

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& folder, const QString& name)
    : socketPath_(QDir(folder).filePath(name)),
      lock_(QDir(folder).filePath(name + QStringLiteral(".lock"))) {
    // Only a dead owner makes the lock stale; a copy running for weeks keeps it.
    lock_.setStaleLockTime(0);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
}

QString SingleInstanceGuard::DefaultFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime;
    }
    return QDir::tempPath();
}

QString SingleInstanceGuard::NameFor(const QString& title) {
    return title + QStringLiteral("-") + QString::number(getuid());
}

bool SingleInstanceGuard::claim() {
    if (!lock_.tryLock(0)) {
        if (lock_.error() == QLockFile::LockFailedError) {
            return false;
        }
        qWarning("Zephrix: no single-instance lock (%s); running without one",
                 qPrintable(socketPath_));
        return true;
    }
    // Holding the lock, any socket file left is a dead copy's.
    QLocalServer::removeServer(socketPath_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath_)) {
        qWarning("Zephrix: cannot listen on %s: %s", qPrintable(socketPath_),
                 qPrintable(server_.errorString()));
    }
    return true;
}

bool SingleInstanceGuard::askRunningCopyToShow(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(500)) {
            socket.write(kShowRequest);
            const bool written = socket.waitForBytesWritten(2000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) {
                socket.waitForDisconnected(1000);
            }
            return written;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(100);
    }
}

void SingleInstanceGuard::onNewConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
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
