#include "gateway/upload/upload_controller.h"

#include "gateway/report/packet_builder.h"
#include "gateway/report/report_stage.h"
#include "gateway/upload/default_servers.h"
#include "platform/text.h"

namespace zephrix {
namespace {

constexpr char kTryingCaption[] = "Trying server : ";
constexpr char kUsingCaption[] = "Using server : ";
constexpr char kSendingHint[] = "Sending data to ";

void FillPreset(ServerList& list, const char* first, const char* second, const char* third) {
    list[1] = ServerEntry{first, servers::kPort};
    list[2] = ServerEntry{second, servers::kPort};
    list[3] = ServerEntry{third, servers::kPort};
}

}  // namespace

std::string LoginLine(const StationSettings& station) {
    // A line break inside a value would end the login early and make the rest a line of its own:
    // the line carries exactly one line end, its last.
    return "user " + WithoutLineBreaks(platform::Trim(station.callsign)) + " pass " +
           WithoutLineBreaks(platform::Trim(station.validation)) + " vers Zephrix " +
           WithoutLineBreaks(station.versionText) + "\r\n";
}

UploadController::UploadController(RuntimeState& state, MainView& view, platform::EventLoop& loop,
                                   UploadSocket& socket, platform::Timer& connectTimeout,
                                   LastPacketStore& lastPacket)
    : state_(state),
      view_(view),
      loop_(loop),
      socket_(socket),
      timer1_(connectTimeout),
      lastPacket_(lastPacket) {
    socket_.setHandlers(UploadSocket::Handlers{
        [this] { onDataSent(); },
        [this] { onSessionClosed(); },
        [this] { onSocketError(); },
    });
    timer1_.setEnabled(false);
    timer1_.setInterval(kConnectTimeoutMs);
    timer1_.setOnTimeout([this] { onConnectTimeout(); });
}

void UploadController::initServerState() {
    state_.serverIndex = 1;
    state_.serverCount = 3;
    state_.useListA = false;
    state_.deliveryPending = false;
    state_.activeList = ServerList{};
    rebuildPresets();
}

void UploadController::rebuildPresets() {
    // The callsign is trimmed for the family choice, the validation is not: " -1 " is no "-1".
    const std::string prefix = platform::Copy(platform::Trim(view_.callsign()), 1, 2);
    const bool cwop = prefix == "CW" || prefix == "DW" || view_.validation() == "-1";
    if (cwop) {
        FillPreset(state_.listA, servers::kCwopMain, servers::kCwop1, servers::kCwop3);
        FillPreset(state_.listB, servers::kCwopMain, servers::kCwop2, servers::kCwop1);
    } else {
        FillPreset(state_.listA, servers::kAprsIsRotation, servers::kAprsIsWeatherRotation,
                   servers::kCwopMain);
        FillPreset(state_.listB, servers::kAprsIsRotation, servers::kAprsIsWeatherRotation,
                   servers::kCwopMain);
    }
}

void UploadController::updateNow() {
    rebuildPresets();
    if (!view_.autoServer()) {
        // The user's own server, taken as the fields hold it; the socket trims it.
        const ServerEntry own{view_.serverName(), view_.serverPort()};
        for (int i = 1; i <= 3; ++i) {
            state_.activeList[static_cast<std::size_t>(i)] = own;
        }
        state_.serverIndex = 1;
    } else if (!state_.deliveryPending) {
        const ServerList& preset = state_.useListA ? state_.listA : state_.listB;
        for (std::size_t i = 1; i <= 3; ++i) {
            state_.activeList[i] = preset[i];
        }
        state_.useListA = !state_.useListA;
        state_.serverIndex = 1;
    }
    // Automatic choice with a delivery pending keeps the list and the index the failover set.
    runUpload();
}

void UploadController::runUpload() {
    // Upload runs show no message. The report stage gives back the busy flag when anything
    // throws after it took it; what throws before that (the report path, the file test) has
    // nothing to give back and ends the run here.
    bool deliver = false;
    try {
        deliver = RunReportStage(state_, view_, lastPacket_);
    } catch (...) {
        return;
    }
    if (deliver) {
        startDelivery();
    }
}

void UploadController::startDelivery() {
    bool underWay = false;
    while (state_.serverIndex <= state_.serverCount) {
        // A copy: handlers that run while events are processed below may rewrite the list.
        const ServerEntry entry = activeEntry(state_.serverIndex);
        try {
            socket_.setNoSocksAuthentication();
            socket_.setProto("tcp");
            socket_.setAddr(entry.host);
            socket_.setPort(entry.port);
            state_.sessionStep = SessionStep::Connecting;
            ++attempt_;
            setTrayHint(kTryingCaption + entry.host);
            view_.setServerCaption(kTryingCaption);
            view_.setServerFields(entry.host, entry.port);
            loop_.processEvents();
            timer1_.setEnabled(true);
            socket_.connect();
            underWay = true;
            break;
        } catch (...) {
            timer1_.setEnabled(false);
            ++state_.serverIndex;
            socket_.abort();
        }
    }
    if (state_.serverIndex > state_.serverCount) {
        state_.serverIndex = 1;
        state_.deliveryPending = false;
    }
    if (!underWay) {
        // Nothing is left that would end this run: no attempt, no time-out running. Without
        // this the busy flag would stay set and every later run would be refused.
        state_.uploadBusy = false;
    }
}

void UploadController::onDataSent() {
    timer1_.setEnabled(false);
    view_.setLedColor(kLedGreen);
    if (state_.sessionStep == SessionStep::Connected) {
        // This event says the login line has gone: the server is in use.
        setTrayHint(kSendingHint + activeEntry(state_.serverIndex).host);
        loop_.processEvents();
        // Read again: a schedule tick that ran just now may have moved the index.
        const ServerEntry entry = activeEntry(state_.serverIndex);
        view_.setServerCaption(kUsingCaption);
        view_.setServerFields(entry.host, entry.port);
    }
    state_.sessionStep = NextStep(state_.sessionStep);
    const SessionStep step = state_.sessionStep;
    const unsigned attempt = attempt_;
    // The third event says this connection's packet has been handed to the network; keep it,
    // since a newer run may have replaced CurrentPacket by the time the wait ends.
    const std::string handedOver = step == SessionStep::PacketSent ? packetSent_ : std::string();
    loop_.wait(kStepWait);
    if (attempt != attempt_) {
        // The server closed this connection during the wait, the busy guard let a new run in,
        // and that run's connection now owns the socket and the step count. Acting on it from
        // here would send a second login line into it, or close it. What this connection did
        // deliver is still recorded, so that the newer run does not send the same packet again.
        if (step == SessionStep::PacketSent) {
            recordStale(handedOver);
        }
        return;
    }
    if (step == SessionStep::Connected) {
        socket_.sendText(LoginLine(ReadStationSettings(view_)));
    }
    if (step == SessionStep::LoginSent) {
        // A run started while an older connection was finishing may carry the packet that
        // connection has since recorded: it is delivered already, so end this session instead.
        if (alreadyDelivered(state_.currentPacket)) {
            socket_.close();
            state_.deliveryPending = false;
            return;
        }
        packetSent_ = state_.currentPacket;
        socket_.sendText(state_.currentPacket);
    }
    if (step == SessionStep::PacketSent) {
        socket_.close();
        // A failed write escapes to the socket layer: the delivery stays pending and the same
        // packet goes out again at the next run.
        lastPacket_.write(handedOver);
        state_.deliveryPending = false;
    }
}

void UploadController::recordStale(const std::string& packet) {
    try {
        lastPacket_.write(packet);
    } catch (...) {
        // Escaping, the failure would make the socket layer abort the newer run's connection.
        // Unrecorded, the packet only counts as new once more.
    }
}

bool UploadController::alreadyDelivered(const std::string& packet) {
    try {
        return lastPacket_.read() == packet;
    } catch (...) {
        return false;  // as in the report stage: a store that cannot be read holds nothing
    }
}

void UploadController::onSessionClosed() {
    try {
        view_.setLedColor(kLedGrey);
        setTrayHint(kWaitingHint);
        loop_.processEvents();
    } catch (...) {
        // The session is over whatever failed here; a busy flag left set would refuse every
        // later run.
        state_.uploadBusy = false;
        throw;
    }
    state_.uploadBusy = false;
}

void UploadController::onSocketError() {
    socket_.abort();
}

void UploadController::onConnectTimeout() {
    timer1_.setEnabled(false);
    state_.uploadBusy = false;
    ++state_.serverIndex;
    if (state_.serverIndex > state_.serverCount) {
        state_.serverIndex = 1;
    }
    loop_.processEvents();
    updateNow();
}

ServerEntry UploadController::activeEntry(int index) const {
    if (index < 1 || index >= static_cast<int>(state_.activeList.size())) {
        return ServerEntry{};
    }
    return state_.activeList[static_cast<std::size_t>(index)];
}

void UploadController::setTrayHint(const std::string& hint) {
    view_.setTrayHint(TrayHintText(hint));
}

}  // namespace zephrix
