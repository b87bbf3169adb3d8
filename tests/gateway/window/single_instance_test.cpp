// One copy per machine: a later copy of the same user finds the name taken and asks the first to
// show itself; a copy of another user is told that it cannot run; a crashed copy leaves nothing
// that blocks the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QUuid>

#include "gateway/window/single_instance.h"
#include "tests/gateway/window/window_test_support.h"
#include "tests/support/child_process.h"

namespace {

using zephrix::SingleInstanceGuard;
using Answer = SingleInstanceGuard::Answer;

class SingleInstance : public ::testing::Test {
protected:
    SingleInstance() { windowtest::App(); }
    // A store of this test's own, so that no other copy on the machine shares the name.
    const QString name = SingleInstanceGuard::NameFor(
        QStringLiteral("Zephrix"), "/var/lib/zephrix-test-" +
                                       QUuid::createUuid().toString(QUuid::Id128).toStdString() +
                                       "/registry.db");
};

TEST_F(SingleInstance, TheNameComesFromTheTitleAndTheStoreNotTheUser) {
    const auto nameFor = [](const char* title, const std::string& store) {
        return SingleInstanceGuard::NameFor(QString::fromLatin1(title), store);
    };
    EXPECT_EQ(nameFor("Zephrix", "/var/lib/zephrix/registry.db"),
              nameFor("Zephrix", "/var/lib/zephrix/registry.db"));
    EXPECT_NE(nameFor("Zephrix", "/var/lib/zephrix/registry.db"),
              nameFor("Zephrix", "/home/wx/zephrix/run/registry.db"));
    EXPECT_NE(nameFor("Zephrix", "/var/lib/zephrix/registry.db"),
              nameFor("Tolvane", "/var/lib/zephrix/registry.db"));
    const QString installed = nameFor("Zephrix", "/var/lib/zephrix/registry.db");
    EXPECT_TRUE(installed.startsWith(QStringLiteral("/Zephrix/"))) << installed.toStdString();
    // A long store path still gives a name that fits a socket address.
    EXPECT_LT(nameFor("Zephrix", "/" + std::string(4000, 'x')).size(), 100);
}

TEST_F(SingleInstance, ALaterCopyAsksTheFirstToShowItself) {
    SingleInstanceGuard first(name);
    ASSERT_TRUE(first.claim());
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);

    SingleInstanceGuard second(name);
    EXPECT_FALSE(second.claim());
    EXPECT_EQ(second.askRunningCopyToShow(10000), Answer::Shown);
    EXPECT_TRUE(windowtest::WaitUntil([&] { return shown.count() == 1; }));

    SingleInstanceGuard third(name);
    EXPECT_FALSE(third.claim());
    EXPECT_EQ(third.askRunningCopyToShow(10000), Answer::Shown);
    EXPECT_TRUE(windowtest::WaitUntil([&] { return shown.count() == 2; }));
}

TEST_F(SingleInstance, ACopyOfAnotherUserIsToldSoAndCannotShowTheWindow) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a copy as another user";
    }
    SingleInstanceGuard first(name);
    ASSERT_TRUE(first.claim());
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);

    const auto result = testsupport::RunUnprivileged([&] {
        SingleInstanceGuard other(name);
        std::string out = other.claim() ? "claimed" : "taken";
        out += other.askRunningCopyToShow(10000) == Answer::OtherUser ? "|other user" : "|?";
        // Nor does writing the request by hand bring the window forward.
        QLocalSocket raw;
        raw.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        raw.connectToServer(name);
        if (raw.waitForConnected(5000)) {
            raw.write("show\n");
            raw.waitForBytesWritten(2000);
            raw.disconnectFromServer();
            out += "|written";
        }
        return out;
    });
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, "taken|other user|written");

    // The first copy goes on, and its own user's later copy still reaches it, first in line.
    SingleInstanceGuard same(name);
    EXPECT_FALSE(same.claim());
    EXPECT_EQ(same.askRunningCopyToShow(10000), Answer::Shown);
    EXPECT_TRUE(windowtest::WaitUntil([&] { return shown.count() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(SingleInstance, ACrashedCopyDoesNotBlockTheNextStart) {
    // The crashing copy: claims, says so, and dies without cleaning up.
    testsupport::ChildAlongside crashing([&](const testsupport::ChildAlongside::Report& report) {
        SingleInstanceGuard guard(name);
        report(guard.claim() ? "1" : "0");
    });
    ASSERT_EQ(crashing.report(), "1");
    SingleInstanceGuard meanwhile(name);
    EXPECT_FALSE(meanwhile.claim()) << "taken while that copy runs";
    crashing.kill();

    SingleInstanceGuard next(name);
    EXPECT_TRUE(next.claim());
    QSignalSpy shown(&next, &SingleInstanceGuard::showRequested);
    SingleInstanceGuard later(name);
    EXPECT_FALSE(later.claim());
    EXPECT_EQ(later.askRunningCopyToShow(10000), Answer::Shown);
    EXPECT_TRUE(windowtest::WaitUntil([&] { return shown.count() == 1; }));
}

TEST_F(SingleInstance, AskingWhenNoCopyRunsGivesUp) {
    SingleInstanceGuard guard(name);
    EXPECT_EQ(guard.askRunningCopyToShow(300), Answer::NoAnswer);
}

}  // namespace
