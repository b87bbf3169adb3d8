/*
 * Reads the report through a line-feed TextReader, keeps its first two lines and never reads past
 * them.
 */
#include "sender/session/report_file.h"

#include "platform/files.h"

namespace tolvane {

ReportLines ReadReportLines(const std::string& path) {
    platform::TextReader reader(path, platform::LineEnds::LineFeed);
    ReportLines lines;
    lines.first = reader.readLine();
    lines.second = reader.readLine();
    reader.close();
    return lines;
}

}  // namespace tolvane
