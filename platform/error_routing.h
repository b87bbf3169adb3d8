// Timer ticks and posted calls run from the event queue, where an escaping error would end the
// program. This wrapper puts each of them under the error display, so that the error is shown and
// the program goes on, as it does for a click. (Socket events need none: the socket catches what
// escapes its handlers and aborts the connection, as its contract says.)
#pragma once

#include <memory>

#include "platform/error_display.h"
#include "platform/event_loop.h"

namespace platform {

/// The program's event loop, with every timer handler and posted call run under the display.
class GuardedEventLoop : public EventLoop {
public:
    GuardedEventLoop(EventLoop& inner, ErrorDisplay& display) : inner_(inner), display_(display) {}

    void processEvents() override { inner_.processEvents(); }
    void wait(std::chrono::milliseconds duration) override { inner_.wait(duration); }
    void post(std::function<void()> call) override;
    std::unique_ptr<Timer> createTimer() override;

private:
    EventLoop& inner_;
    ErrorDisplay& display_;
};

}  // namespace platform
