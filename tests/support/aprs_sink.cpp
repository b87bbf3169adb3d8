/*
 * Runs a loopback TCP server that plays an APRS-IS server for tests. The constructor binds a port
 * and, by mode, refuses connections, never answers them, or starts one thread that accepts
 * connections and serves them in turn. For each connection it records, under a mutex, the raw
 * chunks received, the lines handled from the login on, the login reply and how the connection
 * closed. The condition variable wakes waitForConnections and waitForClosed whenever a record
 * changes. A byte written to the wake pipe stops the thread; the destructor sends it before
 * closing the descriptors.
 */
#include "tests/support/aprs_sink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/loopback.h"

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// The bound port is read back through getsockname, so callers learn the port actually in use.
int BoundSocket(std::uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in addr = LoopbackAddress();
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

// Splits on runs of whitespace and never yields an empty word: "  user  N0CALL \r\n" gives
// {"user", "N0CALL"}.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

bool EqualsNoCase(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

// The root is the upper-cased call up to the first '-', at most 9 characters: "n0call-9" hashes as
// "N0CALL".
int AprsPasscode(std::string_view call) {
    std::string root;
    for (const char c : call) {
        if (c == '-' || root.size() == 9) {
            break;
        }
        root += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The well-known public hash: pairs of characters folded into a 15-bit number.
    unsigned hash = 0x73e2;
    // Each even-index character goes into the high byte and the next one into the low byte; with
    // an odd length the last character lands only in the high byte.
    for (std::size_t i = 0; i < root.size(); i += 2) {
        hash ^= static_cast<unsigned>(static_cast<unsigned char>(root[i])) << 8;
        if (i + 1 < root.size()) {
            hash ^= static_cast<unsigned char>(root[i + 1]);
        }
    }
    // Masking to 15 bits keeps the result between 0 and 32767, so it can never equal -1.
    return static_cast<int>(hash & 0x7fff);
}

// All bytes received on the connection, in the order they arrived.
std::string AprsSink::Connection::data() const {
    std::string all;
    for (const auto& c : chunks) {
        all += c.bytes;
    }
    return all;
}

// Only lines handled from the login line on, each with its own line end.
std::string AprsSink::Connection::delivered() const {
    std::string all;
    for (const auto& line : handled) {
        all += line;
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
        const sockaddr_in addr = LoopbackAddress(port_);
        ::connect(fillerFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        return;
    }
    ::listen(listenFd_, 16);
    // The read end of the pipe is polled alongside the sockets so the destructor can wake the
    // thread out of a blocking poll.
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    thread_ = std::thread([this] { run(); });
}

AprsSink::~AprsSink() {
    // Only the modes that start the thread have one to stop; the single byte makes the thread's
    // poll return on the pipe.
    if (thread_.joinable()) {
        const char stop = 'x';
        (void)!::write(wakeFds_[1], &stop, 1);
        thread_.join();
    }
    // Only non-negative descriptors are closed.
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

// The closed records are recounted each time the predicate runs; the result is false if the
// timeout passes first.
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
        // The stop byte is checked before accept, so a stop wins over a connection that is waiting
        // at the same time.
        if (fds[1].revents) {
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // The record is pushed before serve runs, so connections_.back() in serve and handle
            // is always this connection; only this thread appends records.
            connections_.push_back(
                Connection{Clock::now(), {}, {}, {}, {}, false, false, false, {}});
        }
        changed_.notify_all();
        serve(fd);
        ::close(fd);
    }
}

void AprsSink::serve(int fd) {
    // Reset for each connection, so every new client must log in again.
    loggedIn_ = false;
    // reset is true only when recv failed with ECONNRESET; dropped is true when a reply could not
    // be sent.
    auto finish = [&](bool reset, bool dropped) {
        {
            std::lock_guard lock(mutex_);
            connections_.back().closed = true;
            connections_.back().reset = reset;
            connections_.back().dropped = dropped;
            connections_.back().closedAt = Clock::now();
        }
        changed_.notify_all();
    };
    if (mode_ == Mode::CloseAtOnce) {
        finish(false, false);
        return;
    }
    if (!banner_.empty() && !answer(fd, banner_)) {
        finish(false, true);
        return;
    }
    // Waits up to readDelay before the first read, or less if the stop byte arrives; data the
    // client sends meanwhile waits in the kernel and can come out as one chunk.
    if (readDelay_.count() > 0) {
        pollfd wake{wakeFds_[0], POLLIN, 0};
        ::poll(&wake, 1, static_cast<int>(readDelay_.count()));
    }
    std::string pending;
    char buffer[65536];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            finish(false, false);
            return;
        }
        if (fds[1].revents) {
            finish(false, false);
            return;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A return of zero is an orderly close from the client and is recorded as neither reset
        // nor dropped.
        if (n <= 0) {
            finish(n < 0 && errno == ECONNRESET, false);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            connections_.back().chunks.push_back(
                Chunk{Clock::now(), std::string(buffer, static_cast<std::size_t>(n))});
        }
        changed_.notify_all();
        // Everything read in one go is handled in one pass, line by line, as a server does.
        // The part kept from the last read holds no line end, so the search starts after it.
        std::size_t end = pending.size();
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        // Trace: with "abc" kept and "d\ne\n" just read, the search starts at 3, finds '\n' at 4
        // and handles "abcd\n", then finds the next one at 6 and handles "e\n"; start ends at 7,
        // so nothing is kept.
        for (; (end = pending.find('\n', end)) != std::string::npos; start = ++end) {
            if (!handle(fd, pending.substr(start, end + 1 - start))) {
                finish(false, true);
                return;
            }
            // Closes after the first complete line, even one that was passed over before the
            // login.
            if (mode_ == Mode::CloseAfterLine) {
                finish(false, false);
                return;
            }
        }
        // Only the unfinished tail after the last line end is kept for the next read.
        pending.erase(0, start);
    }
}

bool AprsSink::handle(int fd, const std::string& line) {
    if (!loggedIn_) {
        // Before the login, comment lines and lines that are not a login are passed over, and
        // count as handled no more than they would on a real server.
        const std::vector<std::string> words = Words(line);
        // A login is at least two words with "user" first in any case; the user is cut to 9
        // characters.
        if (words.size() >= 2 && EqualsNoCase(words[0], "user")) {
            const std::string user = words[1].substr(0, 9);
            long given = -1;
            // The value is the word after the first "pass" from the third word on; strtol reads
            // text that does not start with a number as 0.
            for (std::size_t i = 2; i + 1 < words.size(); ++i) {
                if (EqualsNoCase(words[i], "pass")) {
                    given = std::strtol(words[i + 1].c_str(), nullptr, 10);
                    break;
                }
            }
            // A missing pass leaves -1, and no negative value is ever verified.
            const bool verified = given >= 0 && given == AprsPasscode(user);
            const std::string reply = "# logresp " + user +
                                      (verified ? " verified" : " unverified") + ", server " +
                                      kServerName;
            {
                std::lock_guard lock(mutex_);
                connections_.back().logresp = reply;
            }
            // A client that is gone by now loses this line and everything after it.
            if (!answer(fd, reply + "\r\n")) {
                return false;
            }
            // From here on the login line itself and every later line are recorded as handled.
            loggedIn_ = true;
        } else {
            return true;  // passed over: nothing before the login reaches the network
        }
    }
    {
        std::lock_guard lock(mutex_);
        connections_.back().handled.push_back(line);
        connections_.back().handledAt.push_back(Clock::now());
    }
    changed_.notify_all();
    return true;
}

bool AprsSink::answer(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE;
        // the loop carries on after partial sends until the whole text is out.
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace testsupport
