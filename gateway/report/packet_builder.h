// The APRS weather packet line built from the two report lines and the station's settings.
#pragma once

#include <string>
#include <string_view>

#include "gateway/core/station_settings.h"

namespace zephrix {

/// The seconds box's text ("." as separator, e.g. "30.000") as hundredths of a minute, 0 to 100:
/// seconds × 100 ÷ 60 rounded to the nearest whole number, exactly as 80-bit extended arithmetic
/// with a 64-bit significand gives it (halves to the even number, and the few halves the
/// rounding of the decimal text moves off the half go the way it moves them), computed in
/// integers so every machine gives the same. A text that is not a number gives 0; a value outside
/// the box's range 0 to 59.999 counts as the nearest bound, as the box itself clamps it. Digits
/// past the third decimal, which the box never holds, count exactly.
int HundredthsOfMinute(std::string_view secondsText);

/// One position row as the packet writes it: degrees in `degreeDigits` digits, two digits of
/// minutes, ".", two digits of hundredths of a minute ("5128.50", "00007.65"). Hundredths that
/// round up to a whole minute carry into the minutes, and 60 minutes into the degrees.
std::string PositionText(int degrees, int minutes, std::string_view secondsText,
                         std::size_t degreeDigits);

/// `text` without CR, LF and NUL: a server ends a line at any CR or LF, so report bytes must
/// not be able to end the packet early or add a line of their own.
std::string WithoutLineBreaks(std::string_view text);

/// The packet line for report lines `line1` and `line2` with the station's settings, CR LF
/// included. Every input, empty or malformed, gives a packet.
std::string BuildPacket(const std::string& line1, const std::string& line2,
                        const StationSettings& station);

}  // namespace zephrix
