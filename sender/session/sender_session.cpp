#include "sender/session/sender_session.h"

#include <cctype>
#include <cerrno>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/errors.h"
#include "platform/text.h"
#include "sender/session/packet.h"
#include "sender/session/report_file.h"
#include "sender/session/resolver.h"

namespace tolvane {

namespace {

constexpr char kLineEnd[] = "\r\n";
// The log names the connection's events as it always has, by the handlers' established names.
constexpr char kDisconnectedLog[] = "ClientSocket1Disconnect";
constexpr char kReadLog[] = "ClientSocket1Read";
// The session is over and the connection closed.
constexpr char kSessionEndLog[] = "Disconnect";
constexpr char kLoginAnswer[] = "# logresp";
// A proxy's answer to a CONNECT is a status line and a few headers; one that runs on without
// ending is no answer.
constexpr std::size_t kLongestProxyAnswer = 16384;
// Server lines are short; a longer one is passed over rather than collected without end.
constexpr std::size_t kLongestServerLine = 4096;
// What the log and the error box show of a proxy's status line.
constexpr std::size_t kLongestStatusShown = 200;

// Runs `step`, turning a report or packet too large to hold in memory into the file error a
// failed read shows, instead of a bare allocation failure.
template <typename Step>
auto WithinMemory(Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        throw platform::FileErrorFromErrno(ENOMEM);
    } catch (const std::length_error&) {
        throw platform::FileErrorFromErrno(ENOMEM);
    }
}

// Where the header block of an HTTP answer ends (just past its empty line), if it has.
std::optional<std::size_t> HeaderEnd(const std::string& bytes) {
    const auto crlf = bytes.find("\r\n\r\n");
    const auto lf = bytes.find("\n\n");
    if (crlf == std::string::npos && lf == std::string::npos) {
        return std::nullopt;
    }
    if (lf == std::string::npos || (crlf != std::string::npos && crlf < lf)) {
        return crlf + 4;
    }
    return lf + 2;
}

// The first line of an answer, as the log and the error box may show it: printable characters
// only, and not without end.
std::string StatusLine(const std::string& bytes) {
    std::string line;
    for (const char c : bytes) {
        if (c == '\n' || line.size() == kLongestStatusShown) {
            break;
        }
        if (!platform::IsBlankOrControl(c) || c == ' ') {
            line += c;
        }
    }
    return line;
}

// "HTTP/1.0 200 Connection established" and the like: the tunnel is open.
bool IsSuccessStatus(const std::string& statusLine) {
    // "HTTP/" and a version, a blank, three digits of which the first is 2, then the end or a
    // blank and the reason.
    const auto blank = statusLine.find(' ');
    if (statusLine.rfind("HTTP/", 0) != 0 || blank == std::string::npos ||
        statusLine.size() < blank + 4) {
        return false;
    }
    const auto digit = [&](std::size_t i) {
        return std::isdigit(static_cast<unsigned char>(statusLine[i])) != 0;
    };
    return statusLine[blank + 1] == '2' && digit(blank + 2) && digit(blank + 3) &&
           (statusLine.size() == blank + 4 || statusLine[blank + 4] == ' ');
}

}  // namespace

SenderSession::SenderSession(SenderView& view, ClientSocket& socket, platform::EventLoop& loop,
                             const platform::Clock& clock, platform::ErrorDisplay& errors)
    : view_(view),
      socket_(socket),
      clock_(clock),
      errors_(errors),
      limit_(loop.createTimer()),
      settle_(loop.createTimer()),
      next_(loop.createTimer()) {
    socket_.setHandlers({
        .connected = [this] { RunHandler(errors_, [this] { onConnected(); }); },
        .disconnected = [this] { RunHandler(errors_, [this] { onDisconnected(); }); },
        .read = [this] { RunHandler(errors_, [this] { onRead(); }); },
        // Nobody handles a failed connect, so it reaches the error box as it is.
        .error =
            [this](int code) {
                RunHandler(errors_,
                           [code] { throw platform::AppError(AsyncSocketErrorMessage(code)); });
            },
    });
    limit_->setInterval(static_cast<std::uint32_t>(kAnswerLimit.count()));
    limit_->setOnTimeout([this] {
        RunHandler(errors_, [this] {
            takeAnswer(socket_.readAll());
            if (awaitingProxy_) {
                proxyFailed(std::nullopt);
            }
            endSession(true);
        });
    });
    settle_->setInterval(static_cast<std::uint32_t>(kSettle.count()));
    settle_->setOnTimeout([this] { RunHandler(errors_, [this] { endSession(false); }); });
    // A send that came while the last one waited for its answers, run from the event queue once
    // that one has closed.
    next_->setInterval(1);
    next_->setOnTimeout([this] {
        next_->setEnabled(false);
        RunHandler(errors_, [this] { send(); });
    });
}

SenderSession::~SenderSession() {
    socket_.setHandlers({});
}

void SenderSession::readReport() {
    const ReportLines lines =
        WithinMemory([this] { return ReadReportLines(view_.text(Edit::Location)); });
    WithinMemory([&] {
        view_.setCaption(ReportLabel::First, lines.first);
        view_.setCaption(ReportLabel::Second, lines.second);
    });
}

void SenderSession::send() {
    if (answering_) {
        sendQueued_ = true;
        return;
    }
    readReport();
    const bool proxy = view_.checked(Box::Proxy);
    const std::string host = view_.text(proxy ? Edit::ProxyServer : Edit::Server);
    const std::string portText = view_.text(proxy ? Edit::ProxyPort : Edit::Port);
    view_.appendLog((proxy ? "Connect to proxy " : "Direct connect to ") + host);
    std::string address;
    if (!ResolveDottedAddress(host, address)) {
        return;
    }
    view_.appendLog("IP address = " + address);
    const int port = platform::ParseInt(portText);
    if (socket_.active()) {
        socket_.abandon();
    }
    socket_.setAddress(address);
    socket_.setPort(port);
    try {
        socket_.open();
    } catch (const std::exception&) {
        // Nothing is shown for a connect the system refuses at once; the next send starts anew.
        socket_.abandon();
    }
}

void SenderSession::onConnected() {
    view_.appendLog("Connected");
    std::string packet;
    try {
        packet = WithinMemory([this] {
            return BuildPacketLine(view_.text(Edit::StName), MakeUtcStamp(clock_),
                                   view_.text(Edit::Lat), view_.text(Edit::Lng),
                                   view_.caption(ReportLabel::Second), view_.text(Edit::Comment)) +
                   kLineEnd;
        });
    } catch (const platform::FileError&) {
        socket_.close();
        throw;
    }
    const std::string user = view_.text(Edit::APRSUser);
    const std::string login = BuildLoginLine(user, view_.text(Edit::APRSPass));
    view_.appendLog("Send login information");
    view_.appendLog(LoginLogLine(user));
    // The box is read again here: ticking it after the send started changes what goes out.
    const bool proxy = view_.checked(Box::Proxy);
    if (proxy) {
        socket_.sendText(ProxyRequest(view_.text(Edit::Server), view_.text(Edit::Port)));
    }
    socket_.sendText(login + kLineEnd);
    socket_.sendText(packet);
    answering_ = true;
    awaitingProxy_ = proxy;
    loginAnswered_ = false;
    received_.clear();
    limit_->setEnabled(true);
    takeAnswer(socket_.readAll());
}

void SenderSession::onDisconnected() {
    view_.appendLog(kDisconnectedLog);
    if (!answering_) {
        return;
    }
    // The peer closed while we waited: what it said before is still to be taken.
    takeAnswer(socket_.readAll());
    stopWaiting();
    if (awaitingProxy_) {
        proxyFailed(std::nullopt);
    }
    view_.appendLog(kSessionEndLog);
}

void SenderSession::onRead() {
    if (answering_) {
        takeAnswer(socket_.readAll());
        return;
    }
    view_.appendLog(kReadLog);
    view_.appendLog(socket_.readAll());
}

void SenderSession::takeAnswer(const std::string& bytes) {
    received_ += bytes;
    if (awaitingProxy_) {
        const auto end = HeaderEnd(received_);
        if (!end) {
            if (received_.size() > kLongestProxyAnswer) {
                proxyFailed(StatusLine(received_));
            }
            return;
        }
        const std::string status = StatusLine(received_);
        if (!IsSuccessStatus(status)) {
            proxyFailed(status);
        }
        awaitingProxy_ = false;
        received_.erase(0, *end);
    }
    std::size_t start = 0;
    for (std::size_t end; (end = received_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        if (loginAnswered_ || end - start > kLongestServerLine ||
            received_.compare(start, sizeof kLoginAnswer - 1, kLoginAnswer) != 0) {
            continue;
        }
        std::string line = received_.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        loginAnswered_ = true;
        view_.appendLog(line);
        if (answering_) {
            settle_->setEnabled(true);
        }
    }
    received_.erase(0, start);
    if (received_.size() > kLongestServerLine) {
        received_.clear();
    }
}

void SenderSession::endSession(bool atLimit) {
    takeAnswer(socket_.readAll());
    if (!atLimit && socket_.queued() > 0) {
        // A long packet is still going out: the settle runs again, up to the limit.
        return;
    }
    stopWaiting();
    socket_.close();
    view_.appendLog(kSessionEndLog);
}

void SenderSession::proxyFailed(const std::optional<std::string>& statusLine) {
    stopWaiting();
    view_.appendLog("Proxy answer: " + statusLine.value_or("none"));
    socket_.close();
    throw platform::AppError(statusLine ? "The proxy refused the connection: " + *statusLine
                                        : std::string("The proxy did not answer"));
}

void SenderSession::stopWaiting() {
    answering_ = false;
    limit_->setEnabled(false);
    settle_->setEnabled(false);
    if (std::exchange(sendQueued_, false)) {
        next_->setEnabled(true);
    }
}

}  // namespace tolvane
