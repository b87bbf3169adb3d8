// The report reader against a second reader written straight from the line-end rule, over
// generated reports whose CRs, LFs, CR LF pairs and end-of-file marks fall on the places where
// the reader's buffering changes course: the first bytes of the file and the edges of its 64 KiB
// fills.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace {

/// The rule, as plainly as it can be written: the file ends at the first 0x1A; a line ends at a
/// CR, and a LF right after that CR belongs to the line end; a LF anywhere else is text; a line
/// the file does not have is empty.
std::pair<std::string, std::string> ReferenceFirstTwoLines(const std::string& bytes) {
    const std::string text = bytes.substr(0, bytes.find('\x1a'));
    std::string lines[2];
    std::size_t pos = 0;
    for (std::string& line : lines) {
        if (pos >= text.size()) {
            break;
        }
        const std::size_t cr = text.find('\r', pos);
        if (cr == std::string::npos) {
            line = text.substr(pos);
            pos = text.size();
            continue;
        }
        line = text.substr(pos, cr - pos);
        pos = cr + 1;
        if (pos < text.size() && text[pos] == '\n') {
            ++pos;
        }
    }
    return {lines[0], lines[1]};
}

std::pair<std::string, std::string> ReaderFirstTwoLines(const std::string& path) {
    platform::TextReader reader(path, platform::LineEnds::CarriageReturn);
    std::string first = reader.readLine();
    std::string second = reader.readLine();
    reader.close();
    return {first, second};
}

/// A report of about `size` bytes: mostly text, a few line ends and marks anywhere, and one of
/// LF, CR, CR LF, 0x1A or text at each position that starts or ends a fill.
std::string GenerateReport(std::mt19937& random, std::size_t size) {
    constexpr std::size_t kFill = 65536;
    const std::string specials[] = {"\n", "\r", "\r\n", "\x1a", "x", "\n\n", "\r\r"};
    std::uniform_int_distribution<int> byte(0x20, 0xFF);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> special(0, std::size(specials) - 1);
    std::string bytes(size, ' ');
    for (char& c : bytes) {
        const int p = percent(random);
        c = p == 0 ? '\n' : p == 1 ? '\r' : static_cast<char>(byte(random));
        if (c == '\x1a' && percent(random) < 90) {
            c = 'y';  // keep most reports from ending at a mark early
        }
    }
    for (std::size_t edge = 0; edge <= size + 1; edge += kFill) {
        for (const std::size_t at : {edge, edge + 1, edge > 0 ? edge - 1 : edge + 2}) {
            if (at < bytes.size() && percent(random) < 70) {
                bytes.replace(at, 1, specials[special(random)]);
            }
        }
    }
    return bytes;
}

TEST(ReportReaderComparison, AgreesWithTheRuleOnGeneratedReports) {
    testsupport::TempFolder dir("report-reader");
    const std::string path = dir / "wxreport2.txt";
    std::mt19937 random(20081214);
    std::uniform_int_distribution<std::size_t> small(0, 40);
    std::uniform_int_distribution<std::size_t> nearEdge(0, 8);
    std::uniform_int_distribution<int> kind(0, 2);
    int failures = 0;
    for (int i = 0; i < 1500; ++i) {
        // Small reports, reports ending near the first fill's edge, and ones reaching the second.
        const int k = kind(random);
        const std::size_t size =
            k == 0 ? small(random) : (k == 1 ? 65532 : 131068) + nearEdge(random);
        const std::string report = GenerateReport(random, size);
        testsupport::WriteWholeFile(path, report);
        const auto expected = ReferenceFirstTwoLines(report);
        const auto read = ReaderFirstTwoLines(path);
        if (read != expected) {
            ADD_FAILURE() << "report " << i << " of " << report.size() << " bytes: line 1 has "
                          << read.first.size() << " bytes (rule: " << expected.first.size()
                          << "), line 2 " << read.second.size()
                          << " (rule: " << expected.second.size() << ")";
            if (++failures > 10) {
                break;  // enough to see the pattern
            }
        }
    }
}

}  // namespace
