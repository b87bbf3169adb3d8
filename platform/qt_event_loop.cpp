#include "platform/qt_event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <limits>

namespace platform {
namespace {

// The longest single QTimer step; longer intervals are reached in several steps.
constexpr qint64 kLongestStep = std::numeric_limits<int>::max() / 2;

}  // namespace

QtTimer::QtTimer() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    clock_.start();
    connect(&timer_, &QTimer::timeout, this, &QtTimer::onQtTimeout);
}

void QtTimer::setInterval(std::uint32_t ms) {
    if (ms == interval_) {
        return;
    }
    interval_ = ms;
    if (enabled_) {
        restart();
    }
}

void QtTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (enabled_) {
        restart();
    } else {
        timer_.stop();
        deferred_ = false;
    }
}

void QtTimer::restart() {
    timer_.stop();
    deferred_ = false;
    if (interval_ == 0) {
        return;  // interval 0 never fires
    }
    deadline_ = clock_.elapsed() + interval_;
    arm();
}

void QtTimer::arm() {
    const qint64 remaining = std::max<qint64>(0, deadline_ - clock_.elapsed());
    timer_.start(static_cast<int>(std::min(remaining, kLongestStep)));
}

void QtTimer::onQtTimeout() {
    if (!enabled_ || interval_ == 0) {
        return;
    }
    const qint64 now = clock_.elapsed();
    if (now < deadline_) {
        arm();  // a long interval, still on its way
        return;
    }
    if (running_) {
        deferred_ = true;  // ticks again once its handler has returned
        return;
    }
    // The next tick keeps the rhythm of the first; one that fell far behind starts anew.
    deadline_ += interval_;
    if (deadline_ <= now) {
        deadline_ = now + interval_;
    }
    arm();
    running_ = true;
    if (handler_) {
        handler_();
    }
    running_ = false;
    if (deferred_ && enabled_) {
        deferred_ = false;
        timer_.start(0);
    }
}

void QtEventLoop::processEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventLoop::wait(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) {
        processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(duration.count()), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}

void QtEventLoop::post(std::function<void()> call) {
    QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

std::unique_ptr<Timer> QtEventLoop::createTimer() {
    return std::make_unique<QtTimer>();
}

}  // namespace platform
