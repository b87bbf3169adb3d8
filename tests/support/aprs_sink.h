// A loopback APRS-IS server for tests: listens on 127.0.0.1 with a port from the system, greets
// each connection with a banner line as real servers do, and records every byte that arrives
// with its time. It runs on its own thread, so it keeps answering while the code under test sits
// in nested event loops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class AprsSink {
public:
    enum class Mode {
        Accept,          // banner, then read until the peer closes
        CloseAtOnce,     // accept and close at once
        CloseAfterLine,  // read one line, then close
        Refuse,          // nothing listens on the port: connections are refused
        NeverAnswer,     // the accept queue is full: connection attempts get no answer
    };

    struct Chunk {
        std::chrono::steady_clock::time_point at;
        std::string bytes;
    };

    struct Connection {
        std::chrono::steady_clock::time_point openedAt;
        std::vector<Chunk> chunks;
        bool closed = false;  // the peer closed (FIN) or reset
        bool reset = false;   // the peer reset the connection
        std::chrono::steady_clock::time_point closedAt;
        std::string data() const;  // every byte received, in order
    };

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
};

}  // namespace testsupport
