// Every handler of Zephrix runs from the event queue: timer ticks, posted calls and socket
// events. These wrappers put each of them under the error display, so that an error escaping a
// handler is shown and the program goes on, as it does for a click.
#pragma once

#include <memory>

#include "gateway/upload/upload_socket.h"
#include "gateway/window/error_display.h"
#include "platform/event_loop.h"

namespace zephrix {

/// The program's event loop, with every timer handler and posted call run under the display.
class GuardedEventLoop : public platform::EventLoop {
public:
    GuardedEventLoop(platform::EventLoop& inner, ErrorDisplay& display)
        : inner_(inner), display_(display) {}

    void processEvents() override { inner_.processEvents(); }
    void wait(std::chrono::milliseconds duration) override { inner_.wait(duration); }
    void post(std::function<void()> call) override;
    std::unique_ptr<platform::Timer> createTimer() override;

private:
    platform::EventLoop& inner_;
    ErrorDisplay& display_;
};

/// The upload socket, with its event handlers run under the display.
class GuardedUploadSocket : public UploadSocket {
public:
    GuardedUploadSocket(UploadSocket& inner, ErrorDisplay& display)
        : inner_(inner), display_(display) {}

    void setHandlers(Handlers handlers) override;
    void setNoSocksAuthentication() override { inner_.setNoSocksAuthentication(); }
    void setProto(const std::string& proto) override { inner_.setProto(proto); }
    void setAddr(const std::string& addr) override { inner_.setAddr(addr); }
    void setPort(const std::string& port) override { inner_.setPort(port); }
    void connect() override { inner_.connect(); }
    void sendText(const std::string& text) override { inner_.sendText(text); }
    void close() override { inner_.close(); }
    void abort() override { inner_.abort(); }

private:
    UploadSocket& inner_;
    ErrorDisplay& display_;
};

}  // namespace zephrix
