// A loopback APRS-IS server for tests, as strict as a real one in everything that decides
// whether a packet is delivered: it greets each connection with a banner line, handles the lines
// it reads in order, answers the login line with "# logresp CALL verified|unverified, server
// NAME", and drops a client whose answer cannot be written (gone or reset) together with every
// line it has not handled yet. Only handled lines count as delivered. It listens on 127.0.0.1
// with a port from the system and runs on its own thread, so it keeps answering while the code
// under test sits in nested event loops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

/// The APRS-IS passcode of a callsign (the SSID, "-" and after, does not count; letters count in
/// upper case): the number a server accepts as "pass" for a verified login.
int AprsPasscode(std::string_view call);

class AprsSink {
public:
    enum class Mode {
        Accept,          // banner, then handle lines until the peer closes
        CloseAtOnce,     // accept and close at once
        CloseAfterLine,  // handle one line, then close
        Refuse,          // nothing listens on the port: connections are refused
        NeverAnswer,     // the accept queue is full: connection attempts get no answer
    };

    /// The server name the login answer carries.
    static constexpr char kServerName[] = "T2LOOP";

    struct Chunk {
        std::chrono::steady_clock::time_point at;
        std::string bytes;
    };

    struct Connection {
        std::chrono::steady_clock::time_point openedAt;
        std::vector<Chunk> chunks;         // every byte received, handled or not
        std::vector<std::string> handled;  // the lines handled, in order, with their line ends
        std::vector<std::chrono::steady_clock::time_point> handledAt;  // when each was handled
        std::string logresp;   // the answer to the login line, without its line end
        bool dropped = false;  // an answer could not be written: the rest went unhandled
        bool closed = false;   // the peer closed (FIN) or reset, or the client was dropped
        bool reset = false;    // the peer reset the connection
        std::chrono::steady_clock::time_point closedAt;
        std::string data() const;       // every byte received, in order
        std::string delivered() const;  // the handled lines, in order
    };

    /// `readDelay`: how long the server waits after its banner before it first reads, as a busy
    /// server does; whatever the client sent by then is read, and handled, in one go.
    explicit AprsSink(Mode mode = Mode::Accept, std::string banner = "# aprsc 2.1.19-g730c5c0\r\n",
                      std::chrono::milliseconds readDelay = std::chrono::milliseconds(0));
    ~AprsSink();
    AprsSink(const AprsSink&) = delete;
    AprsSink& operator=(const AprsSink&) = delete;

    std::uint16_t port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }

    /// A copy of the connections seen so far.
    std::vector<Connection> connections() const;
    /// Waits up to `timeout` for `count` connections to have been closed by the peer.
    bool waitForClosed(std::size_t count, std::chrono::milliseconds timeout) const;
    /// Waits up to `timeout` for `count` connections to have been accepted.
    bool waitForConnections(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void run();
    void serve(int fd);
    // Handles one line of the current connection; false when the client was dropped.
    bool handle(int fd, const std::string& line);
    // Sends a whole answer; false when the client is gone.
    static bool answer(int fd, const std::string& text);

    Mode mode_;
    std::string banner_;
    std::chrono::milliseconds readDelay_;
    int listenFd_ = -1;
    int fillerFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Connection> connections_;
    bool loggedIn_ = false;  // of the connection being served
};

}  // namespace testsupport
