// Server selection ("Update Now"), the upload run and the upload session with failover.
#pragma once

#include "gateway/core/last_packet_store.h"
#include "gateway/core/state.h"
#include "gateway/core/view.h"
#include "gateway/upload/upload_socket.h"
#include "platform/event_loop.h"

namespace zephrix {

class UploadController {
public:
    /// Wires the socket's events and `connectTimeout`'s tick (Timer1, 10000 ms) to the handlers.
    UploadController(RuntimeState& state, MainView& view, platform::EventLoop& loop,
                     UploadSocket& socket, platform::Timer& connectTimeout,
                     LastPacketStore& lastPacket);

    /// Start-up: server index 1, both presets filled, three active entries, list B first, no
    /// delivery pending.
    void initServerState();

    /// "Update Now" (abcButton1Click): chooses the servers, then runs doUpload().
    void updateNow();
    /// One upload run: report stage, then the delivery of a new packet.
    void doUpload();

    // Handlers, public so that the window and tests can name them.
    void dataSent();       // WSocket1DataSent
    void sessionClosed();  // WSocket1SessionClosed
    void socketError();    // WSocket1Error
    void timer1Timer();    // Timer1Timer
};

}  // namespace zephrix
