// The connection object of a send: one non-blocking TCP client, reused by every send, whose
// events arrive later through the event queue, never inside the call that caused them (the
// disconnect event inside close() excepted).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/errors.h"

namespace tolvane {

class ClientSocket {
public:
    struct Handlers {
        std::function<void()> connected;     // the connection is established
        std::function<void()> disconnected;  // the connection is being closed, by us or the peer
        std::function<void()> read;          // data has arrived
        std::function<void(int)> error;      // a connect failed, with its Winsock number
    };

    virtual ~ClientSocket() = default;
    virtual void setHandlers(Handlers handlers) = 0;

    /// True from open() until the connection is closed or its attempt has failed.
    virtual bool active() const = 0;

    /// The dotted IPv4 address and the port the next open() uses; refused (AppError) while active.
    virtual void setAddress(const std::string& dotted) = 0;
    virtual void setPort(int port) = 0;

    /// Starts a connect and returns at once. Raises SocketError when the system refuses at once
    /// (no socket can be made); a connect that fails later arrives as the error event.
    virtual void open() = 0;

    /// Hands `text` to the system's send buffer; what it cannot take at once is kept and written,
    /// in order, as the connection drains, so that a long packet goes out whole. Returns the
    /// bytes taken. Any other failure closes the connection (disconnect event first) and raises
    /// SocketError.
    virtual int sendText(const std::string& text) = 0;

    /// Bytes taken by sendText that the system has not accepted yet.
    virtual std::size_t queued() const = 0;

    /// Runs the disconnect event, then closes. What the system has accepted is still delivered.
    virtual void close() = 0;

    /// Drops a pending connect attempt or an open connection without any event.
    virtual void abandon() = 0;

    /// Every byte that has arrived and not been read yet.
    virtual std::string readAll() = 0;
};

/// A failed socket call, with its Winsock number.
class SocketError : public platform::AppError {
public:
    SocketError(int code, const std::string& message) : AppError(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

/// "Windows socket error: <text> (<code>), on API '<api>'".
std::string SocketErrorMessage(const std::string& text, int code, const std::string& api);

/// "Asynchronous socket error <code>": a connect that failed after open() returned.
std::string AsyncSocketErrorMessage(int code);

/// The message for a change of address or port while the connection is active.
inline constexpr char kChangeWhileActiveMessage[] = "Can't change value while socket is active";

}  // namespace tolvane
