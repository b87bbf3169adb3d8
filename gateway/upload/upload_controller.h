// Server selection ("Update Now"), the upload run and the upload session with failover.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "gateway/core/last_packet_store.h"
#include "gateway/core/state.h"
#include "gateway/core/station_settings.h"
#include "gateway/core/view.h"
#include "gateway/upload/upload_socket.h"
#include "platform/event_loop.h"

namespace zephrix {

/// The login line: user, passcode and version, CR LF. It carries the passcode in the clear, as
/// the server requires: hand it to the socket only, never to a log or a display.
std::string LoginLine(const StationSettings& station);

class UploadController {
public:
    /// Wires the socket's events and `connectTimeout`'s tick (Timer1) to the handlers.
    UploadController(RuntimeState& state, MainView& view, platform::EventLoop& loop,
                     UploadSocket& socket, platform::Timer& connectTimeout,
                     LastPacketStore& lastPacket);

    /// Start-up: server index 1, both presets filled, three active entries, list B first, no
    /// delivery pending.
    void initServerState();

    /// "Update Now" (the window's abcButton1Click): chooses the servers, then runs runUpload().
    void updateNow();
    /// One upload run: report stage, then the delivery of a new packet.
    void runUpload();

    // Handlers, public so that tests can name them.
    /// A send-complete event of the socket (WSocket1DataSent): the connection is up, or
    /// what was handed to it has gone; the session takes its next step after a wait.
    void onDataSent();
    void onSessionClosed();  // WSocket1SessionClosed
    void onSocketError();    // WSocket1Error
    /// The connect time-out (Timer1Timer): the attempt gave no event in time; the next server.
    void onConnectTimeout();

    /// StartDelivery, the last step of runUpload(): connects to the active entry at ServerIndex,
    /// moving on past every entry whose attempt throws. Public so that a delivery can be started
    /// from a prepared state.
    void startDelivery();

    /// How long the session waits after each send-complete event before its next step.
    static constexpr std::chrono::milliseconds kStepWait{1000};
    /// Timer1: how long an attempt may take to produce its first send-complete event.
    static constexpr std::uint32_t kConnectTimeoutMs = 10000;

private:
    // The active entry at `index`; an empty entry for an index outside the list.
    ServerEntry activeEntry(int index) const;
    void rebuildPresets();
    void setTrayHint(const std::string& hint);
    /// Records the packet an older connection handed over, without disturbing the current one.
    void recordStale(const std::string& packet);
    /// True when `packet` is the last packet recorded as delivered.
    bool alreadyDelivered(const std::string& packet);

    RuntimeState& state_;
    MainView& view_;
    platform::EventLoop& loop_;
    UploadSocket& socket_;
    platform::Timer& timer1_;
    LastPacketStore& lastPacket_;
    /// Counts connection attempts, so that a send-complete handler can tell after its wait
    /// whether the socket still carries its own connection.
    unsigned attempt_ = 0;
    /// The packet the current connection handed to the socket at its second step.
    std::string packetSent_;
};

}  // namespace zephrix
