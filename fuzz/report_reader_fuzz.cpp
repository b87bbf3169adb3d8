// Zephrix's report intake over any file content: the copy beside the report and the CR-ending
// reader of its first two lines.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "gateway/report/report_intake.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string report = fuzzsupport::WriteInput("wxreport.txt", data, size);
    zephrix::RuntimeState state;
    const auto result = zephrix::ReadReport(state, report);
    if (result.outcome != zephrix::IntakeOutcome::Read) {
        fuzzsupport::Fail("a plain file was not read");
    }
    // The lines hold no CR, and together are never longer than the file.
    if (result.line1.find('\r') != std::string::npos ||
        result.line2.find('\r') != std::string::npos ||
        result.line1.size() + result.line2.size() > size) {
        fuzzsupport::Fail("lines not as the reader's rules give them");
    }
    return 0;
}
