// The report file a send reads: only its first two lines count.
#pragma once

#include <string>

namespace tolvane {

struct ReportLines {
    std::string first;
    std::string second;  // the weather text
};

/// Reads the first two lines of `path` (relative paths from the current folder). LF or CR LF end
/// a line, a lone CR is dropped, 0x1A ends the file, a missing line is empty. Raises FileError.
ReportLines ReadReportLines(const std::string& path);

}  // namespace tolvane
