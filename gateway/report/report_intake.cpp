#include "gateway/report/report_intake.h"

#include <exception>

#include "platform/files.h"

namespace zephrix {

std::string ReportCopyPath(const std::string& reportPath) {
    // Keeping the separator itself makes the root folder come out as "/wxreport2.txt" and a bare
    // name as a file in the current folder, with no special cases.
    const auto slash = reportPath.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : reportPath.substr(0, slash + 1);
    return folder + kReportCopyName;
}

IntakeResult ReadReport(RuntimeState& state, const std::string& reportPath) {
    IntakeResult result;
    // Tested and set with nothing in between that could process events: the one guard against a
    // run started from inside another run's waits.
    if (state.uploadBusy) {
        return result;
    }
    const std::string copyPath = ReportCopyPath(reportPath);
    if (!platform::FileExists(reportPath)) {
        return result;
    }
    state.uploadBusy = true;

    // The report may vanish, be locked or be replaced by a folder after the test above; any
    // failure of the copy ends the run quietly and the next run tries again.
    try {
        platform::CopyFileReplacing(reportPath, copyPath);
    } catch (const std::exception&) {
        state.uploadBusy = false;
        result.outcome = IntakeOutcome::Failed;
        return result;
    }

    state.currentPacket.clear();
    try {
        // On a failed read the reader's destructor closes the file and ignores how that went.
        platform::TextReader reader(copyPath, platform::LineEnds::CarriageReturn);
        result.line1 = reader.readLine();
        result.line2 = reader.readLine();
        reader.close();
    } catch (const std::exception&) {
        // Includes running out of memory on a report too large to hold: still just a failed run.
        state.uploadBusy = false;
        result.outcome = IntakeOutcome::Failed;
        result.line1.clear();
        result.line2.clear();
        return result;
    }
    result.outcome = IntakeOutcome::Read;
    return result;
}

}  // namespace zephrix
