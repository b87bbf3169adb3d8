#include "gateway/report/packet_builder.h"

#include <cstdint>

#include "gateway/report/station_types.h"
#include "platform/text.h"

namespace zephrix {
namespace {

std::string LastDigits(long long value, std::size_t count) {
    return platform::RightStr(std::string(count, '0') + std::to_string(value), count);
}

// Seconds as the box's text gives them, in whole thousandths (the box keeps three decimals),
// clamped to the box's range 0 to 59.999.
struct BoxSeconds {
    int thousandths = 0;
    bool moreDigits = false;  // a nonzero digit after the third decimal (not from the box)
};

constexpr int kBoxTop = 59999;

BoxSeconds ReadSeconds(std::string_view text) {
    // No strtod and no streams: those follow the C locale, which Qt sets from the environment,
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
    int whole = 0;  // saturates: anything from 60 on is past the top
    int decimals = 0;
    BoxSeconds seconds;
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
        const int digit = c - '0';
        if (!point) {
            whole = whole >= 60 ? 60 : whole * 10 + digit;
        } else if (decimals < 3) {
            seconds.thousandths = seconds.thousandths * 10 + digit;
            ++decimals;
        } else if (digit != 0) {
            seconds.moreDigits = true;
        }
    }
    while (i < n && text[i] == ' ') {
        ++i;
    }
    if (!anyDigit || i != n || negative) {
        return {};  // not a number, or below the range: the box's minimum
    }
    for (; decimals < 3; ++decimals) {
        seconds.thousandths *= 10;
    }
    if (whole >= 60) {
        return {kBoxTop, false};
    }
    seconds.thousandths += whole * 1000;
    if (seconds.thousandths == kBoxTop && seconds.moreDigits) {
        return {kBoxTop, false};
    }
    return seconds;
}

// floor(log2(num / den)) for positive num and den.
int BinaryExponent(std::uint64_t num, std::uint64_t den) {
    int exponent = 0;
    while (num < den) {
        num *= 2;
        --exponent;
    }
    while (num >= 2 * den) {
        den *= 2;
        ++exponent;
    }
    return exponent;
}

// An integer rounded to the nearest from num / den; the callers never meet a tie.
int RoundedQuotient(int num, int den) {
    const int sign = num < 0 ? -1 : 1;
    return sign * ((2 * sign * num + den) / (2 * den));
}

// The digits of the x87 extended format's significand.
constexpr int kSignificandBits = 64;

// Where seconds × 100 ÷ 60 lands in 80-bit arithmetic for seconds of t tenths whose exact
// hundredths are a half (t = 6n + 3, exact result n + 0.5): 1 above the half, -1 below it, 0 on
// it. Each step's rounding error is worked out in units in the last place (ulp) of its result:
//  1. t/10 rounded to 64 bits. With 2^q <= t/10 < 2^(q+1), the significand is t·2^(63-q)/10 =
//     t·2^(62-q)/5, so the error is a whole number of fifths of an ulp, set by the remainder
//     c = t·2^(62-q) mod 5: down by c/5 for c <= 2, up by (5-c)/5 for c >= 3. t a multiple of 5
//     makes t/10 a multiple of 1/2 and every step exact.
//  2. ×100. The exact product 10t has its own ulp, 2^(p-q) of the first (p = floor(log2 10t),
//     6 or 7 above q), so the first error becomes 100·e/2^(p-q) of the product's ulp: 0.625 for
//     e = 2/5 and p-q = 6, otherwise under a half. Only then does the product leave 10t, by one
//     ulp in the same direction.
//  3. ÷60. The exact quotient t/6 is the half n + 0.5; one ulp of the product is 2^(p-w)/60 of
//     the quotient's ulp (w = floor(log2 t/6)), 32/60 or 64/60, which rounds to a whole ulp. So a
//     product off 10t puts the quotient off the half on the same side, and an exact product puts
//     it exactly on the half.
int HalfwaySide(int tenths) {
    if (tenths % 5 == 0) {
        return 0;
    }
    const int q = BinaryExponent(static_cast<std::uint64_t>(tenths), 10);
    int remainder = tenths % 5;
    for (int k = 0; k < kSignificandBits - 2 - q; ++k) {
        remainder = remainder * 2 % 5;
    }
    const int fifths = remainder <= 2 ? -remainder : 5 - remainder;  // step 1's error in ulp/5

    const int p = BinaryExponent(10 * static_cast<std::uint64_t>(tenths), 1);
    const int productUlps = RoundedQuotient(100 * fifths, 5 << (p - q));  // step 2

    const int w = BinaryExponent(static_cast<std::uint64_t>(tenths), 6);
    const int quotientUlps = RoundedQuotient(productUlps * (1 << (p - w)), 60);  // step 3
    return quotientUlps > 0 ? 1 : quotientUlps < 0 ? -1 : 0;
}

}  // namespace

int HundredthsOfMinute(std::string_view secondsText) {
    const BoxSeconds seconds = ReadSeconds(secondsText);
    // seconds / 0.6 is a half only where the seconds are a whole number of tenths t = 6n + 3.
    // For every other value of the box it lies at least 1/600 from a half, far beyond the few
    // ulps the 80-bit arithmetic can move it, so the 80-bit result is its nearest integer,
    // floor((t + 3) / 6) with t the whole tenths. Longer texts get that exact nearest integer too.
    const int tenths = seconds.thousandths / 100;
    const bool wholeTenths = seconds.thousandths % 100 == 0 && !seconds.moreDigits;
    if (!wholeTenths || tenths % 6 != 3) {
        return (tenths + 3) / 6;
    }
    const int below = tenths / 6;
    const int side = HalfwaySide(tenths);
    if (side != 0) {
        return side > 0 ? below + 1 : below;
    }
    return below % 2 == 0 ? below : below + 1;
}

std::string PositionText(int degrees, int minutes, std::string_view secondsText,
                         std::size_t degreeDigits) {
    long long deg = degrees;
    long long min = minutes;
    long long hundredths = HundredthsOfMinute(secondsText);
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

std::string BuildPacket(const std::string& line1, const std::string& line2,
                        const StationSettings& station) {
    using platform::Copy;
    std::string packet = WithoutLineBreaks(platform::Trim(station.callsign));
    packet += ">APRS,TCP";
    packet += platform::Trim(station.validation) == "-1" ? "XX*:" : "IP*:";

    // Day, hour and minute as the report writes them; no zone conversion.
    packet += "@";
    packet += WithoutLineBreaks(Copy(line1, 5, 2));
    packet += WithoutLineBreaks(Copy(line1, 13, 2));
    packet += WithoutLineBreaks(Copy(line1, 16, 2));
    packet += "z";

    const PositionSettings& lat = station.latitude;
    const PositionSettings& lon = station.longitude;
    packet += PositionText(lat.degrees, lat.minutes, lat.secondsText, 2);
    packet += lat.hemisphere == 0 ? "N/" : "S/";
    packet += PositionText(lon.degrees, lon.minutes, lon.secondsText, 3);
    packet += lon.hemisphere == 0 ? "W" : "E";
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
    if (station.stationIndex >= 0) {
        if (const int number = StationNumber(station.stationText); number > 0) {
            packet += std::to_string(number);
        }
    }
    packet += "\r\n";
    return packet;
}

}  // namespace zephrix
