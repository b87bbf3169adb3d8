/*
 * Implements the 1-based string helpers, the integer and decimal readers and the shortest decimal
 * writer. A position or length outside the text clamps or gives an empty text rather than failing.
 * Numbers go through from_chars and to_chars, so the locale never changes the separator. ParseInt
 * takes its error text from NotAnIntegerMessage, so the thrown text and any shown elsewhere match.
 */
#include "platform/text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/errors.h"

namespace platform {

int Pos(std::string_view needle, std::string_view text) {
    if (needle.empty()) {
        return 0;
    }
    const auto at = text.find(needle);
    // find gives a 0-based index, so 1 is added: "lo" in "hello" is found at index 3 and comes
    // back as 4.
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string Copy(std::string_view text, int start, int length) {
    if (start < 1) {
        start = 1;
    }
    // The arithmetic runs in long long so a huge start or length cannot overflow int;
    // Copy("hello", 2, 10) takes first 1 and count min(10, 4) = 4, giving "ello".
    const auto size = static_cast<long long>(text.size());
    if (length <= 0 || start > size) {
        return {};
    }
    const long long first = start - 1;
    const long long count = std::min<long long>(length, size - first);
    return std::string(
        text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

std::string_view LabelStart(std::string_view text) {
    // substr clamps the count to the text's length, so a text shorter than the limit comes back
    // whole.
    return text.substr(0, kLabelTextLimit);
}

std::string RightStr(std::string_view text, std::size_t count) {
    if (count >= text.size()) {
        return std::string(text);
    }
    return std::string(text.substr(text.size() - count));
}

std::string Trim(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlankOrControl(text[first])) {
        ++first;
    }
    while (last > first && IsBlankOrControl(text[last - 1])) {
        --last;
    }
    return std::string(text.substr(first, last - first));
}

bool HasControl(std::string_view text) {
    for (const char c : text) {
        if (IsControl(c)) {
            return true;
        }
    }
    return false;
}

std::string WithoutControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (!IsControl(c)) {
            out.push_back(c);
        }
    }
    return out;
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::optional<int> TryParseInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A text of only blanks, only a sign, or nothing at all has no digits and is refused.
    if (i == text.size()) {
        return std::nullopt;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // The bound is INT_MAX + 1 so the magnitude 2147483648 of the smallest int still passes
        // before the sign is applied; a long run of digits stops here before long long can
        // overflow.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    // After the sign, +2147483648 is out of range while -2147483648 fits.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string NotAnIntegerMessage(std::string_view text) {
    // Appended step by step: the one-expression form trips a false -Wrestrict in GCC 12 at -O3.
    std::string message = "'";
    message.append(text);
    message += "' is not a valid integer value";
    return message;
}

int ParseInt(std::string_view text) {
    if (auto value = TryParseInt(text)) {
        return *value;
    }
    throw AppError(NotAnIntegerMessage(text));
}

std::optional<double> TryParseDecimal(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes no leading plus, so one is skipped here; the fixed format takes no
    // exponent, so "1e3" stops at the "e" and fails the ptr check.
    if (*begin == '+') {
        ++begin;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string FormatShortestDecimal(double value) {
    // std::to_chars and std::from_chars ignore the C locale, which Qt sets from the environment.
    // Room for the plain digits of the largest double (309 before the point) and 15 after it.
    constexpr std::size_t kRoom = std::numeric_limits<double>::max_exponent10 + 1 + 20;
    char buffer[kRoom];
    std::string out;
    // Tries 1 to 15 significant digits and keeps the first text that reads back exactly: 0.3 stops
    // at one digit, 12.345 at five. When none matches, the 15-digit text stays.
    for (int digits = 1; digits <= 15; ++digits) {
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value,
                                     std::chars_format::general, digits);
        // When to_chars fails the text is made empty rather than left holding the previous
        // attempt.
        out.assign(buffer, r.ec == std::errc() ? r.ptr : buffer);
        double back = 0;
        std::from_chars(out.data(), out.data() + out.size(), back);
        if (back == value) {
            break;
        }
    }
    if (!std::isfinite(value)) {
        return out;  // "inf", "-inf" or "nan": no digits to give
    }
    // The general format writes an exponent for very large or small values, 1e300 as "1e+300" and
    // 1e-5 as "1e-05", so the value is written again with 15 fixed decimals.
    if (out.find('e') != std::string::npos) {
        // Plain digits only: the file has no place for an exponent.
        const auto r =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 15);
        out.assign(buffer, r.ec == std::errc() ? r.ptr : buffer);
        // Drops trailing zeros after the point and then the point itself once nothing follows it,
        // so "0.000010000000000" becomes "0.00001" and "1000.000000000000000" becomes "1000".
        while (out.find('.') != std::string::npos && (out.back() == '0' || out.back() == '.')) {
            const bool dot = out.back() == '.';
            out.pop_back();
            if (dot) {
                break;
            }
        }
    }
    return out;
}

}  // namespace platform
