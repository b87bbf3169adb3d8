// Text helpers with the conventions both programs were written against: positions count from 1,
// substrings clamp instead of failing, searches give the first occurrence or 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// Position (from 1) of the first occurrence of `needle` in `text`; 0 when absent or empty.
int Pos(std::string_view needle, std::string_view text);

/// Substring from position `start` (from 1) of at most `length` characters. A start below 1
/// counts as 1; a start past the end, a negative length or an empty text give an empty text.
std::string Copy(std::string_view text, int start, int length);

/// The last `count` characters of `text` (all of it when shorter).
std::string RightStr(std::string_view text, std::size_t count);

/// True for the characters trimming removes: the blank and every control character below it.
inline bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

/// The most of a text a label shows. A report can hold one line of many megabytes, and laying
/// out and measuring all of it would hold the window for seconds.
inline constexpr std::size_t kLabelTextLimit = 1000;

/// The start of `text` a label shows: all of it up to kLabelTextLimit characters. The caller
/// marks a cut text; the text itself (a packet built from it) stays whole.
std::string_view LabelStart(std::string_view text);

/// `text` without leading and trailing blanks and control characters.
std::string Trim(std::string_view text);

/// True for the control characters: every byte below the blank, and DEL.
inline bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < ' ' || byte == 0x7F;
}

/// True when `text` holds a control character anywhere.
bool HasControl(std::string_view text);

/// `text` with every control character removed, wherever it stands.
std::string WithoutControls(std::string_view text);

/// ASCII letters turned to upper case; every other byte unchanged.
std::string UpperCase(std::string_view text);

/// A whole number in decimal, with optional leading blanks and sign; nullopt when the text is
/// not one or does not fit 32 bits.
std::optional<int> TryParseInt(std::string_view text);

/// As TryParseInt, but a text that is not a whole number raises
/// AppError("'<text>' is not a valid integer value").
int ParseInt(std::string_view text);

/// Message for a text that is not a whole number, exactly as the error display shows it.
std::string NotAnIntegerMessage(std::string_view text);

/// A decimal number written with "." whatever the locale; nullopt when the whole text is not one.
std::optional<double> TryParseDecimal(std::string_view text);

/// The shortest decimal text ("." as separator) that reads back as `value`, at most 15
/// significant digits: 12.5, 0.3, 12.345, 0. Never an exponent: large values come as plain
/// digits (1e300 as a 1 and 300 zeros). Infinities and NaN give "inf", "-inf" and "nan".
std::string FormatShortestDecimal(double value);

}  // namespace platform
