#include "sender/session/sender_session.h"

#include "platform/text.h"
#include "sender/session/packet.h"
#include "sender/session/report_file.h"
#include "sender/session/resolver.h"

namespace tolvane {

namespace {

constexpr char kLineEnd[] = "\r\n";

}  // namespace

SenderSession::SenderSession(SenderView& view, ClientSocket& socket, const platform::Clock& clock,
                             ErrorDisplay& errors)
    : view_(view), socket_(socket), clock_(clock), errors_(errors) {
    socket_.setHandlers({
        .connected = [this] { RunHandler(errors_, [this] { ClientSocket1Connect(); }); },
        .disconnected = [this] { RunHandler(errors_, [this] { ClientSocket1Disconnect(); }); },
        .read = [this] { RunHandler(errors_, [this] { ClientSocket1Read(); }); },
        // Nobody handles a failed connect, so it reaches the error box as it is.
        .error =
            [this](int code) {
                RunHandler(errors_,
                           [code] { throw platform::AppError(AsyncSocketErrorMessage(code)); });
            },
    });
}

SenderSession::~SenderSession() {
    socket_.setHandlers({});
}

void SenderSession::ButtonWXUpdateClick() {
    const ReportLines lines = ReadReportLines(view_.text(Edit::Location));
    view_.setCaption(ReportLabel::First, lines.first);
    view_.setCaption(ReportLabel::Second, lines.second);
}

void SenderSession::ButtonSendClick() {
    ButtonWXUpdateClick();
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

void SenderSession::ClientSocket1Connect() {
    view_.appendLog("Connected");
    const std::string packet = BuildPacketLine(
        view_.text(Edit::StName), MakeUtcStamp(clock_), view_.text(Edit::Lat),
        view_.text(Edit::Lng), view_.caption(ReportLabel::Second), view_.text(Edit::Comment));
    const std::string user = view_.text(Edit::APRSUser);
    const std::string login = BuildLoginLine(user, view_.text(Edit::APRSPass));
    view_.appendLog("Send login information");
    view_.appendLog(LoginLogLine(user));
    // The box is read again here: ticking it after the send started changes what goes out.
    if (view_.checked(Box::Proxy)) {
        socket_.sendText(ProxyRequest(view_.text(Edit::Server), view_.text(Edit::Port)));
    }
    socket_.sendText(login + kLineEnd);
    socket_.sendText(packet + kLineEnd);
    socket_.close();
    view_.appendLog("Disconnect");
}

void SenderSession::ClientSocket1Disconnect() {
    view_.appendLog("ClientSocket1Disconnect");
}

void SenderSession::ClientSocket1Read() {
    view_.appendLog("ClientSocket1Read");
    view_.appendLog(socket_.readAll());
}

}  // namespace tolvane
