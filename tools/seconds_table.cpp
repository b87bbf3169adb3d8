// Writes the table of hundredths of a minute for every value the seconds box can hold, 0.000 to
// 59.999 s, as the packet builder's 80-bit computation gives them on amd64:
//
//   build/tools/seconds_table > tests/gateway/report/seconds_table.inc
//
// The hundredth never falls as the seconds rise, so the table lists for each hundredth only the
// first thousandth of a second that gives it; the program checks that before writing. 100 is a
// whole minute, which the packet carries into the minutes.
#include <cstdio>
#include <limits>
#include <string>

#include "gateway/report/packet_builder.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the table is made where long double has a 64-bit significand");

namespace {

constexpr int kBoxThousandths = 60000;  // 0.000 to 59.999

std::string BoxText(int thousandths) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%03d", thousandths / 1000, thousandths % 1000);
    return text;
}

}  // namespace

int main() {
    std::printf("// Made by tools/seconds_table on amd64: each row is a hundredth of a minute and\n");
    std::printf("// the first thousandth of a second in the seconds box that gives it.\n");
    int previous = -1;
    for (int thousandths = 0; thousandths < kBoxThousandths; ++thousandths) {
        const int hundredths =
            zephrix::HundredthsOfMinute(zephrix::SecondsValue(BoxText(thousandths)));
        if (hundredths < previous || hundredths > previous + 1) {
            std::fprintf(stderr, "%s s gives %d after %d\n", BoxText(thousandths).c_str(),
                         hundredths, previous);
            return 1;
        }
        if (hundredths != previous) {
            std::printf("{%d, %d},\n", hundredths, thousandths);
            previous = hundredths;
        }
    }
    return 0;
}
