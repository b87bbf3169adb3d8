// The report steps of an upload run: intake under the busy guard, the packet, the display and
// the duplicate check.
#pragma once

#include "gateway/core/last_packet_store.h"
#include "gateway/core/state.h"
#include "gateway/core/view.h"

namespace zephrix {

/// Runs intake, packet building, display and the duplicate check. Returns true when a new packet
/// waits for delivery (UploadBusy and DeliveryPending set, CurrentPacket complete); false when
/// the run ended here (busy, no report, a failed read, an unchanged packet, or anything that
/// threw after the intake, which clears UploadBusy again).
bool RunReportStage(RuntimeState& state, MainView& view, LastPacketStore& lastPacket);

}  // namespace zephrix
