// The upload socket: a TCP client whose every failure arrives as an event, never as an exception,
// and whose events always come later through the event queue (session-closed inside close and
// abort excepted).
#pragma once

#include <functional>
#include <string>

namespace zephrix {

class UploadSocket {
public:
    struct Handlers {
        std::function<void()> dataSent;       // connection made, or a send handed over
        std::function<void()> sessionClosed;  // at most once per connection
        std::function<void()> error;          // an operation failed
    };

    virtual ~UploadSocket() = default;
    virtual void setHandlers(Handlers handlers) = 0;

    /// Configuration before each connect; a value different from the current one is refused
    /// (error event, not stored) unless the socket is closed. Surrounding blanks are trimmed.
    virtual void setNoSocksAuthentication() = 0;
    virtual void setProto(const std::string& proto) = 0;
    virtual void setAddr(const std::string& addr) = 0;
    virtual void setPort(const std::string& port) = 0;

    /// Starts a connection; the IPv4 name look-up blocks inside the call.
    virtual void connect() = 0;
    /// Queues text for sending; an empty text queues nothing.
    virtual void sendText(const std::string& text) = 0;
    /// Shuts down the sending side and closes; closed defaults afterwards (no address, no port).
    virtual void close() = 0;
    /// Drops what is queued and closes without the orderly shutdown.
    virtual void abort() = 0;
};

}  // namespace zephrix
