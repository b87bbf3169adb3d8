// The packet builder's seconds rule as first written, in x87 80-bit arithmetic, and the table of
// what it gives for every value the seconds box can hold (0.000 to 59.999 s), kept in the tests
// so the integer form of the rule is held to it on every machine:
//
//   build/tools/seconds_table > tests/gateway/report/seconds_table.inc
//
// The hundredth never falls as the seconds rise, so the table lists for each hundredth only the
// first thousandth of a second that gives it; the program checks that before writing. 100 is a
// whole minute, which the packet carries into the minutes.
//
//   seconds_table --compare FILE   exits 1 unless FILE holds the table as made now
//   seconds_table --check COUNT    compares the packet builder with the 80-bit rule on every box
//                                  value in several spellings and on COUNT random texts with up
//                                  to nine decimals
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "gateway/report/packet_builder.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the 80-bit rule needs long double with a 64-bit significand");

namespace {

// The seconds text as the long double nearest its decimal value: the digits as one integer and
// one division by an exact power of ten, so a single rounding.
long double SecondsValue80(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t digits = 0;
    int significant = 0;
    int scale = 0;
    bool anyDigit = false;
    bool point = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        anyDigit = true;
        if (significant < 19) {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            if (digits != 0) {
                ++significant;
            }
            if (point) {
                --scale;
            }
        } else if (!point) {
            ++scale;
        }
    }
    while (i < n && text[i] == ' ') {
        ++i;
    }
    if (!anyDigit || i != n || negative) {
        return 0.0L;
    }
    long double power = 1.0L;
    for (int k = 0; k < (scale < 0 ? -scale : scale); ++k) {
        power *= 10.0L;
    }
    long double value = static_cast<long double>(digits);
    value = scale < 0 ? value / power : value * power;
    const long double top = 59999.0L / 1000.0L;
    return value > top ? top : value;
}

int Hundredths80(std::string_view text) {
    const long double h = SecondsValue80(text) * 100.0L / 60.0L;
    const long double whole = std::floor(h);
    const long double rest = h - whole;
    long long result = static_cast<long long>(whole);
    if (rest > 0.5L || (rest == 0.5L && result % 2 != 0)) {
        ++result;
    }
    return static_cast<int>(result);
}

constexpr int kBoxThousandths = 60000;  // 0.000 to 59.999

std::string BoxText(int thousandths) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%03d", thousandths / 1000, thousandths % 1000);
    return text;
}

bool MakeTable(std::string& table) {
    table =
        "// Made by tools/seconds_table on amd64: each row is a hundredth of a minute and\n"
        "// the first thousandth of a second in the seconds box that gives it.\n";
    int previous = -1;
    for (int thousandths = 0; thousandths < kBoxThousandths; ++thousandths) {
        const int hundredths = Hundredths80(BoxText(thousandths));
        if (hundredths < previous || hundredths > previous + 1) {
            std::fprintf(stderr, "%s s gives %d after %d\n", BoxText(thousandths).c_str(),
                         hundredths, previous);
            return false;
        }
        if (hundredths != previous) {
            table += "{" + std::to_string(hundredths) + ", " + std::to_string(thousandths) + "},\n";
            previous = hundredths;
        }
    }
    return true;
}

int Compare(const char* path) {
    std::string table;
    if (!MakeTable(table)) {
        return 1;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string stored{std::istreambuf_iterator<char>(in), {}};
    if (stored != table) {
        std::fprintf(stderr, "%s differs from the table made now\n", path);
        return 1;
    }
    return 0;
}

int Check(long count) {
    long mismatches = 0;
    const auto compare = [&](const std::string& text) {
        const int exact = zephrix::HundredthsOfMinute(text);
        const int reference = Hundredths80(text);
        if (exact != reference && ++mismatches <= 20) {
            std::fprintf(stderr, "\"%s\": %d, 80-bit %d\n", text.c_str(), exact, reference);
        }
    };
    for (int thousandths = 0; thousandths < kBoxThousandths; ++thousandths) {
        const std::string text = BoxText(thousandths);
        compare(text);
        compare("0" + text);
        std::string shortest = text;
        while (shortest.back() == '0') {
            shortest.pop_back();
        }
        compare(shortest);
        if (thousandths < 1000) {
            compare(shortest.substr(1));  // ".3"
        }
    }
    std::mt19937_64 random(20261217);
    for (long k = 0; k < count; ++k) {
        const std::uint64_t bits = random();
        const int decimals = static_cast<int>(bits % 10);
        std::string text = std::to_string((bits >> 8) % 75);
        if (decimals > 0) {
            text += '.';
            std::uint64_t digits = bits >> 16;
            for (int d = 0; d < decimals; ++d, digits /= 10) {
                text += static_cast<char>('0' + digits % 10);
            }
        }
        compare(text);
    }
    if (mismatches > 0) {
        std::fprintf(stderr, "%ld texts differ\n", mismatches);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--compare" && argc == 3) {
        return Compare(argv[2]);
    }
    if (mode == "--check" && argc == 3) {
        return Check(std::atol(argv[2]));
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--compare FILE | --check COUNT]\n", argv[0]);
        return 2;
    }
    std::string table;
    if (!MakeTable(table)) {
        return 1;
    }
    std::fputs(table.c_str(), stdout);
    return 0;
}
