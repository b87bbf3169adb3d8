// The event model over Qt: nested QEventLoop waits, precise timers wrapped to keep the countdown
// rules of platform::Timer (QTimer restarts on every setInterval/start; this wrapper does not).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "platform/event_loop.h"

namespace platform {

/// A Timer over QTimer. Intervals beyond what QTimer takes (about 24 days) are reached in steps.
class QtTimer : public QObject, public Timer {
    Q_OBJECT
public:
    QtTimer();
    void setInterval(std::uint32_t ms) override;
    std::uint32_t interval() const override { return interval_; }
    void setEnabled(bool enabled) override;
    bool enabled() const override { return enabled_; }
    void setOnTimeout(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    void restart();
    void arm();
    void onQtTimeout();

    QTimer timer_;
    QElapsedTimer clock_;
    std::function<void()> handler_;
    std::uint32_t interval_ = 1000;
    bool enabled_ = false;
    bool running_ = false;   // the handler is running
    bool deferred_ = false;  // a tick fell due while the handler was running
    qint64 deadline_ = 0;    // on clock_, in ms
};

/// The program's event queue: QCoreApplication's.
class QtEventLoop : public EventLoop {
public:
    void processEvents() override;
    void wait(std::chrono::milliseconds duration) override;
    void post(std::function<void()> call) override;
    std::unique_ptr<Timer> createTimer() override;

private:
    QObject context_;
};

}  // namespace platform
