// One running copy per user. The first copy holds a lock file and listens on a local socket, both
// named from the application title and the user id; a later copy finds the lock taken, asks the
// first to show its window, and ends. A lock or socket left behind by a crashed copy does not
// block the next start: the lock names a process that no longer runs, and the socket is replaced.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace zephrix {

class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    /// The lock is `folder`/`name`.lock and the socket `folder`/`name`.
    SingleInstanceGuard(const QString& folder, const QString& name);

    /// The user's runtime folder where there is one, else the temporary folder.
    static QString DefaultFolder();
    /// The guard's name for an application title: the title and the user id.
    static QString NameFor(const QString& title);

    /// True when this is the first copy: it now holds the lock and listens for later copies.
    /// A lock that cannot be made at all (an unwritable folder) does not keep the program from
    /// running.
    bool claim();
    /// Asks the running copy to show its window, trying for up to `timeoutMs` while that copy
    /// may still be starting. True when the request was handed over.
    bool askRunningCopyToShow(int timeoutMs);

signals:
    /// A later copy asked this one to show its window.
    void showRequested();

private:
    void onNewConnection();

    QString socketPath_;
    QLockFile lock_;
    QLocalServer server_;
};

}  // namespace zephrix
