#include "gateway/upload/upload_controller.h"

#include "gateway/report/report_stage.h"
#include "gateway/upload/default_servers.h"
#include "platform/text.h"

namespace zephrix {
namespace {

constexpr char kTryingCaption[] = "Trying server : ";
constexpr char kUsingCaption[] = "Using server : ";
constexpr char kSendingHint[] = "Sending data to ";
constexpr char kWaitingHint[] = "Waiting";

void FillPreset(ServerList& list, const char* first, const char* second, const char* third) {
    list[1] = ServerEntry{first, servers::kPort};
    list[2] = ServerEntry{second, servers::kPort};
    list[3] = ServerEntry{third, servers::kPort};
}

}  // namespace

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
        [this] { dataSent(); },
        [this] { sessionClosed(); },
        [this] { socketError(); },
    });
    timer1_.setEnabled(false);
    timer1_.setInterval(kConnectTimeoutMs);
    timer1_.setOnTimeout([this] { timer1Timer(); });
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
    doUpload();
}

void UploadController::doUpload() {
    if (RunReportStage(state_, view_, lastPacket_)) {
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
            state_.sessionStep = 0;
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

void UploadController::dataSent() {
    timer1_.setEnabled(false);
    view_.setLedColor(kLedGreen);
    if (state_.sessionStep == 1) {
        setTrayHint(kSendingHint + activeEntry(state_.serverIndex).host);
        loop_.processEvents();
        // Read again: a schedule tick that ran just now may have moved the index.
        const ServerEntry entry = activeEntry(state_.serverIndex);
        view_.setServerCaption(kUsingCaption);
        view_.setServerFields(entry.host, entry.port);
    }
    const int step = ++state_.sessionStep;
    const unsigned attempt = attempt_;
    loop_.wait(kStepWait);
    // When the server closed this connection during the wait, the busy guard let a new run in,
    // and that run's connection now owns the socket and the step count. Acting on it from here
    // would send a second login line into it, or close it and record a packet it never carried.
    if (attempt != attempt_) {
        return;
    }
    if (step == 1) {
        socket_.sendText(loginLine());
    }
    if (step == 2) {
        socket_.sendText(state_.currentPacket);
    }
    if (step == 3) {
        socket_.close();
        // A failed write escapes to the socket layer: the delivery stays pending and the same
        // packet goes out again at the next run.
        lastPacket_.write(state_.currentPacket);
        state_.deliveryPending = false;
    }
}

void UploadController::sessionClosed() {
    view_.setLedColor(kLedGrey);
    setTrayHint(kWaitingHint);
    loop_.processEvents();
    state_.uploadBusy = false;
}

void UploadController::socketError() {
    socket_.abort();
}

void UploadController::timer1Timer() {
    timer1_.setEnabled(false);
    state_.uploadBusy = false;
    ++state_.serverIndex;
    if (state_.serverIndex > state_.serverCount) {
        state_.serverIndex = 1;
    }
    loop_.processEvents();
    updateNow();
}

std::string UploadController::loginLine() const {
    return "user " + platform::Trim(view_.callsign()) + " pass " +
           platform::Trim(view_.validation()) + " vers Zephrix " + view_.versionText() + "\r\n";
}

ServerEntry UploadController::activeEntry(int index) const {
    if (index < 1 || index >= static_cast<int>(state_.activeList.size())) {
        return ServerEntry{};
    }
    return state_.activeList[static_cast<std::size_t>(index)];
}

void UploadController::setTrayHint(const std::string& hint) {
    view_.setTrayHint(hint.substr(0, kTrayHintLimit));
}

}  // namespace zephrix
