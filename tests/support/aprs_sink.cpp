#include "tests/support/aprs_sink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

int BoundSocket(std::uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

std::string AprsSink::Connection::data() const {
    std::string all;
    for (const auto& c : chunks) {
        all += c.bytes;
    }
    return all;
}

AprsSink::AprsSink(Mode mode, std::string banner, std::chrono::milliseconds readDelay)
    : mode_(mode), banner_(std::move(banner)), readDelay_(readDelay) {
    listenFd_ = BoundSocket(&port_);
    if (mode_ == Mode::Refuse) {
        // Bound but not listening: the port stays ours, and connections to it are refused.
        return;
    }
    if (mode_ == Mode::NeverAnswer) {
        // With the accept queue full and nobody accepting, Linux drops further SYNs: a connect
        // then stays pending, as with a server that never answers.
        ::listen(listenFd_, 0);
        fillerFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port_);
        ::connect(fillerFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        return;
    }
    ::listen(listenFd_, 16);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    thread_ = std::thread([this] { run(); });
}

AprsSink::~AprsSink() {
    if (thread_.joinable()) {
        const char stop = 'x';
        (void)!::write(wakeFds_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {listenFd_, fillerFd_, wakeFds_[0], wakeFds_[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::vector<AprsSink::Connection> AprsSink::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool AprsSink::waitForClosed(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        std::size_t closed = 0;
        for (const auto& c : connections_) {
            closed += c.closed ? 1 : 0;
        }
        return closed >= count;
    });
}

bool AprsSink::waitForConnections(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return connections_.size() >= count; });
}

void AprsSink::run() {
    // One connection at a time is all the programs make; serving them in turn keeps this simple.
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents) {
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            connections_.push_back(Connection{Clock::now(), {}, false, false, {}});
        }
        changed_.notify_all();
        serve(fd);
        ::close(fd);
    }
}

void AprsSink::serve(int fd) {
    auto finish = [&](bool reset) {
        {
            std::lock_guard lock(mutex_);
            connections_.back().closed = true;
            connections_.back().reset = reset;
            connections_.back().closedAt = Clock::now();
        }
        changed_.notify_all();
    };
    if (mode_ == Mode::CloseAtOnce) {
        finish(false);
        return;
    }
    if (!banner_.empty()) {
        (void)!::send(fd, banner_.data(), banner_.size(), MSG_NOSIGNAL);
    }
    if (readDelay_.count() > 0) {
        pollfd wake{wakeFds_[0], POLLIN, 0};
        ::poll(&wake, 1, static_cast<int>(readDelay_.count()));
    }
    std::string line;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            finish(false);
            return;
        }
        if (fds[1].revents) {
            finish(false);
            return;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            finish(n < 0 && errno == ECONNRESET);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            connections_.back().chunks.push_back(
                Chunk{Clock::now(), std::string(buffer, static_cast<std::size_t>(n))});
        }
        changed_.notify_all();
        if (mode_ == Mode::CloseAfterLine) {
            line.append(buffer, static_cast<std::size_t>(n));
            if (line.find('\n') != std::string::npos) {
                finish(false);
                return;
            }
        }
    }
}

}  // namespace testsupport
