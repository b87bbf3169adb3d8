#include "gateway/report/report_stage.h"

#include <exception>

#include "gateway/report/packet_builder.h"
#include "gateway/report/report_intake.h"

namespace zephrix {

bool RunReportStage(RuntimeState& state, MainView& view, LastPacketStore& lastPacket) {
    const IntakeResult report = ReadReport(state, view.fileLocation());
    if (report.outcome != IntakeOutcome::Read) {
        return false;
    }
    // From here this run holds the busy flag. Whatever throws (memory for a huge report above
    // all) ends the run as a failure and gives the flag back; left set, it would refuse every
    // later run until the program restarts.
    try {
        state.currentPacket = BuildPacket(report.line1, report.line2, ReadStationSettings(view));
        view.setReportLines(report.line1, report.line2);
        view.setPacketText(state.currentPacket);

        // A stored packet that cannot be read counts as none: the packet is then sent again
        // rather than held back.
        std::string stored;
        try {
            stored = lastPacket.read();
        } catch (const std::exception&) {
            stored.clear();
        }
        if (stored == state.currentPacket) {
            state.uploadBusy = false;
            return false;
        }
    } catch (...) {
        state.uploadBusy = false;
        return false;
    }
    state.deliveryPending = true;
    return true;
}

}  // namespace zephrix
