/*
 * Polls a condition by running Qt's event loop in 10 ms slices until it holds or the deadline
 * passes; each slice is a local loop that a single-shot timer quits.
 */
#include "tests/support/wait.h"

#include <QEventLoop>
#include <QTimer>

namespace testsupport {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Checks once more, so a condition met during the last slice still counts as success.
            return done();
        }
        RunEvents(std::chrono::milliseconds(10));
    }
    return true;
}

void RunEvents(std::chrono::milliseconds duration) {
    QEventLoop loop;
    // The timer is tied to the loop, so it quits this loop only and goes away with it.
    QTimer::singleShot(static_cast<int>(duration.count()), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}

}  // namespace testsupport
