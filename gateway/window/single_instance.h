// One running copy per machine. The first copy listens on a local socket in the abstract
// namespace, named from the application title and the settings store it works on, which an
// installed program shares with every user of the machine. The kernel holds the name exactly as
// long as that copy runs: a crashed copy leaves nothing behind, and no user can plant a file in
// its place. A later copy finds the name taken and connects. When the first copy belongs to the
// same user, the later one asks it to show its window; a copy of another user cannot be reached
// on this user's desktop, so the later copy is told so and ends. The name is known to every local
// user: a program of another user that takes it first is met as that user's copy.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <string>

namespace zephrix {

class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit SingleInstanceGuard(const QString& name);

    /// The guard's name for an application title and the settings store the copy works on. It
    /// does not depend on the user: every user's copy of one installation meets the same name.
    static QString NameFor(const QString& title, const std::string& storeFile);

    /// True when this is the first copy: it now holds the name and listens for later copies.
    /// A name that cannot be taken for any other reason does not keep the program from running.
    bool claim();

    enum class Answer {
        Shown,      // the running copy, of this user, was asked to show its window
        OtherUser,  // the running copy belongs to another user
        NoAnswer,   // no running copy answered in time
    };
    /// Asks the running copy to show its window, trying for up to `timeoutMs` while that copy
    /// may still be starting.
    Answer askRunningCopyToShow(int timeoutMs);

signals:
    /// A later copy of the same user asked this one to show its window.
    void showRequested();

private:
    void onNewConnection();

    QString name_;
    QLocalServer server_;
};

}  // namespace zephrix
