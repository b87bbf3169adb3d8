// One copy per user: a later copy finds the lock taken and asks the first to show itself; what a
// crashed copy leaves behind does not block the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "gateway/window/single_instance.h"
#include "tests/gateway/window/window_test_support.h"

namespace {

using zephrix::SingleInstanceGuard;

class SingleInstance : public ::testing::Test {
protected:
    SingleInstance() { windowtest::App(); }
    QTemporaryDir dir;
    const QString name = SingleInstanceGuard::NameFor(QStringLiteral("Zephrix"));
};

TEST_F(SingleInstance, TheNameComesFromTheTitleAndTheUser) {
    EXPECT_EQ(name, QStringLiteral("Zephrix-") + QString::number(getuid()));
}

TEST_F(SingleInstance, ALaterCopyAsksTheFirstToShowItself) {
    SingleInstanceGuard first(dir.path(), name);
    ASSERT_TRUE(first.claim());
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);

    SingleInstanceGuard second(dir.path(), name);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(second.askRunningCopyToShow(10000));
    EXPECT_TRUE(windowtest::WaitUntil([&] { return shown.count() == 1; }));

    SingleInstanceGuard third(dir.path(), name);
    EXPECT_FALSE(third.claim());
    EXPECT_TRUE(third.askRunningCopyToShow(10000));
    EXPECT_TRUE(windowtest::WaitUntil([&] { return shown.count() == 2; }));
}

TEST_F(SingleInstance, ACrashedCopyDoesNotBlockTheNextStart) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The crashing copy: claims, says so, and dies without cleaning up.
        SingleInstanceGuard guard(dir.path(), name);
        const char claimed = guard.claim() ? '1' : '0';
        (void)!write(ready[1], &claimed, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char claimed = 0;
    ASSERT_EQ(read(ready[0], &claimed, 1), 1);
    close(ready[0]);
    ASSERT_EQ(claimed, '1');
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(QFile::exists(dir.filePath(name + QStringLiteral(".lock"))));
    ASSERT_TRUE(QFile::exists(dir.filePath(name)));

    SingleInstanceGuard next(dir.path(), name);
    EXPECT_TRUE(next.claim());
    QSignalSpy shown(&next, &SingleInstanceGuard::showRequested);
    SingleInstanceGuard later(dir.path(), name);
    EXPECT_FALSE(later.claim());
    EXPECT_TRUE(later.askRunningCopyToShow(10000));
    EXPECT_TRUE(windowtest::WaitUntil([&] { return shown.count() == 1; }));
}

TEST_F(SingleInstance, AFolderWhereNoLockCanBeMadeDoesNotKeepTheProgramFromRunning) {
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    SingleInstanceGuard guard(dir.filePath(QStringLiteral("file/sub")), name);
    EXPECT_TRUE(guard.claim());
}

TEST_F(SingleInstance, AskingWhenNoCopyRunsGivesUp) {
    SingleInstanceGuard guard(dir.path(), name);
    EXPECT_FALSE(guard.askRunningCopyToShow(300));
}

}  // namespace
