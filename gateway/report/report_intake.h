// The first step of every upload run: the busy guard, a private copy of the weather report and
// its first two lines.
#pragma once

#include <string>

#include "gateway/core/state.h"

namespace zephrix {

/// The name of the copy made beside the report, so the weather program can keep rewriting the
/// report while the copy is read.
inline constexpr char kReportCopyName[] = "wxreport2.txt";

/// Where the copy of `reportPath` goes: "wxreport2.txt" in the report's folder. A bare file name
/// means the current folder ("wxreport2.txt"); a report in "/" gives "/wxreport2.txt".
std::string ReportCopyPath(const std::string& reportPath);

enum class IntakeOutcome {
    /// A run was already in progress, or no file exists at the report path: nothing changed.
    NotRun,
    /// The copy or its reading failed: UploadBusy is clear again; nothing is shown.
    Failed,
    /// Both lines were read; UploadBusy stays set for the rest of the run.
    Read,
};

struct IntakeResult {
    IntakeOutcome outcome = IntakeOutcome::NotRun;
    /// The first two lines of the report as read (empty when the report has fewer lines).
    std::string line1;
    std::string line2;
};

/// Takes the busy guard, copies the report at `reportPath` and reads its first two lines. Never
/// raises for anything the report or the file system does: every failure is a silent outcome.
/// CurrentPacket is emptied once the copy has been made, and keeps its text when the copy fails.
IntakeResult ReadReport(RuntimeState& state, const std::string& reportPath);

}  // namespace zephrix
