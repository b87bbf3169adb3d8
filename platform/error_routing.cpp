/*
 * Wraps an event loop so that posted calls and timer handlers run through RunHandler. GuardedTimer
 * passes every setting straight to the inner timer and wraps only the handler it is given. An
 * error from a tick or a posted call is therefore shown, and the loop goes on. The display is held
 * by reference and must outlive the loop and its timers.
 */
#include "platform/error_routing.h"

#include <utility>

namespace platform {

namespace {

// An empty handler stays empty. Wrapping it would make every call throw std::bad_function_call,
// which RunHandler would then show as an error.
std::function<void()> Guarded(ErrorDisplay& display, std::function<void()> handler) {
    if (!handler) {
        return handler;
    }
    return [&display, handler = std::move(handler)] { RunHandler(display, handler); };
}

class GuardedTimer : public Timer {
public:
    GuardedTimer(std::unique_ptr<Timer> inner, ErrorDisplay& display)
        : inner_(std::move(inner)), display_(display) {}

    void setInterval(std::uint32_t ms) override { inner_->setInterval(ms); }
    std::uint32_t interval() const override { return inner_->interval(); }
    void setEnabled(bool enabled) override { inner_->setEnabled(enabled); }
    bool enabled() const override { return inner_->enabled(); }
    void setOnTimeout(std::function<void()> handler) override {
        inner_->setOnTimeout(Guarded(display_, std::move(handler)));
    }

private:
    std::unique_ptr<Timer> inner_;
    ErrorDisplay& display_;
};

}  // namespace

void GuardedEventLoop::post(std::function<void()> call) {
    inner_.post(Guarded(display_, std::move(call)));
}

std::unique_ptr<Timer> GuardedEventLoop::createTimer() {
    return std::make_unique<GuardedTimer>(inner_.createTimer(), display_);
}

}  // namespace platform
