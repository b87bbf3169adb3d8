/*
 * Implements the scripted socket. Settings and connect check their preconditions and report a
 * failure as a queued error event. A successful connect adds a Connection record and schedules the
 * peer's scripted answer on the simulated loop. Each scheduled step is tied to the generation that
 * was current when it was scheduled, so it is dropped once that connection closes.
 * finishConnection is the only place a connection ends: it records how, resets the settings and
 * calls the session-closed handler at once. Every operation appends a line stamped with virtual
 * time to the log.
 */
#include "tests/support/scripted_upload_socket.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/text.h"

namespace testsupport {
namespace {

// Accepts only decimal digits from 1 to 65535. The five-character cap keeps stoi from overflowing:
// "99999999999" is refused before conversion, while "65536" passes the digit check and then fails
// the range. "+80" and " 80" fail the digit test.
bool IsPortNumber(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return false;
    }
    const int value = std::stoi(text);
    return value >= 1 && value <= 65535;
}

}  // namespace

// Callbacks still queued on the loop hold a copy of alive_, so they see this flag and do nothing.
ScriptedUploadSocket::~ScriptedUploadSocket() {
    *alive_ = false;
}

std::vector<std::string> ScriptedUploadSocket::allTexts() const {
    std::vector<std::string> texts;
    for (const Connection& c : connections_) {
        for (const auto& [at, text] : c.texts) {
            texts.push_back(text);
        }
    }
    return texts;
}

int ScriptedUploadSocket::logIndex(const std::string& what) const {
    for (std::size_t i = 0; i < log_.size(); ++i) {
        if (log_[i].find(what) != std::string::npos) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ScriptedUploadSocket::set(const char* name, std::string& setting, const std::string& value) {
    std::string trimmed = platform::Trim(value);
    // The comparison uses the trimmed value, so " 80 " matches a held "80" and is accepted even
    // while connected.
    if (trimmed == setting) {
        trace(std::string(name) + " '" + trimmed + "' unchanged");
        return;
    }
    if (state_ != State::Closed) {
        ++refusedSettings_;
        postError(std::string(name) + " '" + trimmed + "' refused: not closed");
        return;
    }
    setting = std::move(trimmed);
    trace(std::string(name) + " '" + setting + "'");
}

const ScriptedUploadSocket::Peer& ScriptedUploadSocket::peerFor(const std::string& host,
                                                                const std::string& port) const {
    const auto it = peers_.find({host, port});
    return it != peers_.end() ? it->second : defaultPeer_;
}

void ScriptedUploadSocket::connect() {
    ++connectCalls_;
    // Each precondition failure queues an error event and opens no Connection, but it is still
    // counted in connectCalls_.
    if (state_ != State::Closed) {
        postError("connect refused: not closed");
        return;
    }
    if (platform::UpperCase(proto_) != "TCP") {
        postError("connect refused: protocol '" + proto_ + "'");
        return;
    }
    if (addr_.empty()) {
        postError("connect refused: no address");
        return;
    }
    if (!IsPortNumber(port_)) {
        postError("connect refused: port '" + port_ + "'");
        return;
    }
    const Peer& peer = peerFor(addr_, port_);
    // Throws before any state changes, so the socket stays Closed.
    if (peer.connectThrows) {
        trace("connect throws");
        throw std::runtime_error("scripted failure in the connect step");
    }
    if (peer.answer == Peer::Answer::LookupFails) {
        postError("look-up of '" + addr_ + "' failed");
        return;
    }
    // A copy, so a setPeer call made later does not change the script of the open connection.
    peer_ = peer;
    state_ = State::Connecting;
    // Invalidates any step from an earlier connection that is still queued.
    ++generation_;
    textsSent_ = 0;
    Connection connection;
    connection.id = static_cast<int>(connections_.size()) + 1;
    connection.host = addr_;
    connection.port = port_;
    connection.attemptAt = loop_.now();
    connections_.push_back(connection);
    trace("connect #" + std::to_string(connection.id) + " " + addr_ + ":" + port_);
    switch (peer_.answer) {
        case Peer::Answer::Accept:
            later(peer_.answerAfter, [this] {
                state_ = State::Connected;
                current().connectedAt = loop_.now();
                trace("connected");
                if (peer_.closeAfter) {
                    later(*peer_.closeAfter, [this] { finishConnection("peer"); });
                }
                invoke("data sent", handlers_.dataSent);
            });
            break;
        case Peer::Answer::Refuse:
            later(peer_.answerAfter, [this] { finishConnection("refused"); });
            break;
        case Peer::Answer::NeverAnswer:
            // Without giveUpAfter, the attempt waits until close or abort.
            if (peer_.giveUpAfter) {
                later(*peer_.giveUpAfter, [this] { finishConnection("gave up"); });
            }
            break;
        case Peer::Answer::LookupFails:
            break;
    }
}

void ScriptedUploadSocket::sendText(const std::string& text) {
    if (text.empty()) {
        trace("send of an empty text");
        return;
    }
    if (state_ != State::Connected) {
        postError("send refused: not connected");
        return;
    }
    // Numbering restarts at 1 on each connection. With resetAtText 2, the second text is recorded,
    // gets no send-complete, and the session closes when the loop next turns.
    const int number = ++textsSent_;
    current().texts.emplace_back(loop_.now(), text);
    // The size only: a login line carries the passcode.
    trace("send #" + std::to_string(number) + " (" + std::to_string(text.size()) + " bytes)");
    if (peer_.resetAtText == number) {
        later(Millis(0), [this] { finishConnection("reset"); });
        return;
    }
    later(peer_.handOverAfter, [this, number] {
        trace("handed over #" + std::to_string(number));
        // The close is posted before the handler runs, so the dataSent handler sees the connection
        // still open.
        if (peer_.closeAfterTexts == number) {
            later(Millis(0), [this] { finishConnection("peer"); });
        }
        invoke("data sent", handlers_.dataSent);
    });
}

void ScriptedUploadSocket::close() {
    ++closeCalls_;
    trace("close");
    // Closing an already closed socket is counted and logged but raises no session-closed, so the
    // event fires at most once per connection.
    if (state_ != State::Closed) {
        finishConnection("close");
    }
}

void ScriptedUploadSocket::abort() {
    ++abortCalls_;
    trace("abort");
    if (state_ != State::Closed) {
        finishConnection("abort");
    }
}

void ScriptedUploadSocket::later(Millis delay, std::function<void()> call) {
    // Both connect and finishConnection bump generation_, so the call runs only if the same
    // connection is still open.
    const std::uint64_t generation = generation_;
    loop_.postAfter(delay, [this, generation, alive = alive_, call = std::move(call)] {
        if (*alive && generation == generation_) {
            call();
        }
    });
}

void ScriptedUploadSocket::postError(const std::string& why) {
    ++errorEvents_;
    trace("error queued: " + why);
    // Not tied to a generation: the event is delivered even after the connection has changed, as
    // long as the socket exists.
    loop_.post([this, alive = alive_] {
        if (*alive) {
            trace("error event");
            invoke("error", handlers_.error);
        }
    });
}

// Called only when state_ is not Closed, and only connect leaves that state, after pushing a
// Connection, so current() is valid.
void ScriptedUploadSocket::finishConnection(const std::string& how) {
    state_ = State::Closed;
    ++generation_;
    current().closedAt = loop_.now();
    current().closedBy = how;
    proto_ = "tcp";
    addr_.clear();
    port_.clear();
    trace("session closed (" + how + ")");
    // Runs synchronously, inside close, abort or the scheduled step.
    invoke("session closed", handlers_.sessionClosed);
}

void ScriptedUploadSocket::invoke(const char* what, std::function<void()> handler) {
    if (!handler) {
        return;
    }
    try {
        handler();
    } catch (...) {
        ++handlerExceptions_;
        trace(std::string("exception escaped the ") + what + " handler");
        abort();
    }
}

void ScriptedUploadSocket::trace(const std::string& what) {
    log_.push_back(std::to_string(loop_.now().count()) + " " + what);
}

}  // namespace testsupport
