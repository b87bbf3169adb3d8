#include "gateway/report/packet_builder.h"

#include <cmath>
#include <cstdint>

#include "gateway/report/station_types.h"
#include "platform/text.h"

namespace zephrix {
namespace {

// Decimal digits an unsigned 64-bit integer always holds exactly.
constexpr int kExactDigits = 19;

std::string LastDigits(long long value, std::size_t count) {
    return platform::RightStr(std::string(count, '0') + std::to_string(value), count);
}

}  // namespace

long double SecondsValue(std::string_view text) {
    // No strtold and no streams: those follow the C locale, which Qt sets from the environment,
    // and a "," locale would read "30.000" as 30 or fail.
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
    std::uint64_t digits = 0;  // the significant digits as one integer
    int significant = 0;
    int scale = 0;  // the value is digits × 10^scale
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
        if (significant < kExactDigits) {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            if (digits != 0) {
                ++significant;
            }
            if (point) {
                --scale;
            }
        } else if (!point) {
            ++scale;  // digits past what we keep still count for the size of the number
        }
    }
    while (i < n && text[i] == ' ') {
        ++i;
    }
    if (!anyDigit || i != n) {
        return 0.0L;  // not a number: the box's minimum
    }
    if (negative) {
        return 0.0L;  // below the box's range
    }
    // The digits and the power of ten are both exact in the 64-bit significand (10^27 is the
    // largest exact power), so one division gives the long double nearest the decimal text, with
    // a single rounding. That matters for the halfway cases of the hundredths: 0.300 becomes the
    // long double just above 0.3, ×100 gives just above 30 and ÷60 just above 0.5, which rounds
    // to 1. Multiplying 300 by a rounded 10^-3 instead lands just below 0.3 and gives 0.
    long double power = 1.0L;
    for (int k = 0; k < (scale < 0 ? -scale : scale); ++k) {
        power *= 10.0L;
    }
    long double value = static_cast<long double>(digits);
    value = scale < 0 ? value / power : value * power;
    // The box's top as the text "59.999" gives it, not the double nearest 59.999.
    const long double top = 59999.0L / 1000.0L;
    return value > top ? top : value;
}

int HundredthsOfMinute(long double seconds) {
    const long double h = seconds * 100.0L / 60.0L;
    const long double whole = std::floor(h);
    const long double rest = h - whole;  // exact: h is far below 2^63
    long long result = static_cast<long long>(whole);
    if (rest > 0.5L || (rest == 0.5L && result % 2 != 0)) {
        ++result;
    }
    return static_cast<int>(result);
}

std::string PositionText(int degrees, int minutes, std::string_view secondsText,
                         std::size_t degreeDigits) {
    long long deg = degrees;
    long long min = minutes;
    long long hundredths = HundredthsOfMinute(SecondsValue(secondsText));
    // 59.7 s and more round to a whole minute. Writing "00" without the carry would put the
    // station almost a minute short; carry instead so the packet holds the nearest hundredth.
    // 89°59'59.7" becomes 90°00.00' and 179°59'59.7" becomes 180°00.00', still valid; a row that
    // is already past the physical range stays past it, and the degree digits follow the same
    // last-digits rule as for a value typed that high.
    if (hundredths >= 100) {
        hundredths -= 100;
        ++min;
        if (min == 60) {
            min = 0;
            ++deg;
        }
    }
    return LastDigits(deg, degreeDigits) + LastDigits(min, 2) + "." + LastDigits(hundredths, 2);
}

std::string WithoutLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') {
            out.push_back(c);
        }
    }
    return out;
}

std::string BuildPacket(const std::string& line1, const std::string& line2, const MainView& view) {
    using platform::Copy;
    std::string packet = platform::Trim(view.callsign());
    packet += ">APRS,TCP";
    packet += platform::Trim(view.validation()) == "-1" ? "XX*:" : "IP*:";

    // Day, hour and minute as the report writes them; no zone conversion.
    packet += "@";
    packet += WithoutLineBreaks(Copy(line1, 5, 2));
    packet += WithoutLineBreaks(Copy(line1, 13, 2));
    packet += WithoutLineBreaks(Copy(line1, 16, 2));
    packet += "z";

    packet += PositionText(view.degrees(Axis::Latitude), view.minutes(Axis::Latitude),
                           view.secondsText(Axis::Latitude), 2);
    packet += view.hemisphere(Axis::Latitude) == 0 ? "N/" : "S/";
    packet += PositionText(view.degrees(Axis::Longitude), view.minutes(Axis::Longitude),
                           view.secondsText(Axis::Longitude), 3);
    packet += view.hemisphere(Axis::Longitude) == 0 ? "W" : "E";
    packet += "_";

    const int h = platform::Pos("h", line2);
    packet += WithoutLineBreaks(Copy(line2, 1, h - 1));
    // The weather notation has two digits of humidity: 100 % is written "h00".
    packet +=
        Copy(line2, h + 1, 3) == "100" ? std::string("h00") : WithoutLineBreaks(Copy(line2, h, 3));
    const int b = platform::Pos("b", line2);
    packet += "b";
    packet += platform::RightStr("00000" + WithoutLineBreaks(Copy(line2, b + 1, 999)), 5);

    packet += "v";
    if (view.stationIndex() >= 0) {
        if (const int number = StationNumber(view.stationText()); number > 0) {
            packet += std::to_string(number);
        }
    }
    packet += "\r\n";
    return packet;
}

}  // namespace zephrix
