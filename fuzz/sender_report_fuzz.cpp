// Tolvane's report read over any file content: the LF-ending reader of the first two lines.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "sender/session/report_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string report = fuzzsupport::WriteInput("wxdata.txt", data, size);
    const auto lines = tolvane::ReadReportLines(report);
    if (lines.first.find_first_of("\r\n") != std::string::npos ||
        lines.second.find_first_of("\r\n") != std::string::npos ||
        lines.first.size() + lines.second.size() > size) {
        fuzzsupport::Fail("lines not as the reader's rules give them");
    }
    return 0;
}
