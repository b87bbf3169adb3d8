/*
 * Tests the text helpers. Copy takes a one-based start and clamps both the start and the length to
 * the string. Pos finds the first occurrence, counting from one, and gives 0 when there is none.
 * Trim strips control characters and blanks only at the two ends. TryParseInt and TryParseDecimal
 * return nothing on bad input, while ParseInt throws an AppError. FormatShortestDecimal writes
 * plain digits with a point that TryParseDecimal reads back, whatever the locale.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/errors.h"

namespace {

using platform::Copy;
using platform::Pos;

// The start counts from 1. A start below 1 is moved to 1 and the length is kept, so -5 with a
// length of 2 gives "ab". A start past the end, or a length of 0 or less, gives "". With a start
// of 3 and a length of INT_MAX, start plus length would overflow an int, yet the result still
// stops at the end of the string: "cdef".
TEST(TextRules, SubstringClampsLikeTheOriginalCopy) {
    struct Case {
        const char* text;
        int start;
        int length;
        const char* expected;
    } cases[] = {
        {"abcdef", 1, 3, "abc"},
        {"abcdef", 0, 3, "abc"},
        {"abcdef", -5, 2, "ab"},
        {"abcdef", 5, 10, "ef"},
        {"abcdef", 7, 1, ""},
        {"abcdef", 6, 1, "f"},
        {"abcdef", 2, -1, ""},
        {"abcdef", 2, 0, ""},
        {"", 1, 5, ""},
        {"abc", 1, 999, "abc"},
        {"abcdef", 3, 2147483647, "cdef"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Copy(c.text, c.start, c.length), c.expected)
            << "Copy(\"" << c.text << "\", " << c.start << ", " << c.length << ")";
    }
}

TEST(TextRules, PositionIsFirstOccurrenceFromOneOrZero) {
    // The first h is at zero-based index 7, so Pos returns 8; the later h is not looked at.
    EXPECT_EQ(Pos("h", "180/005h45b10132h"), 8);
    EXPECT_EQ(Pos("b", "no such"), 0);
    // An empty needle gives 0, not 1.
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("x", ""), 0);
    EXPECT_EQ(Pos("a", "a"), 1);
}

// Bytes at or below space are stripped at the ends: NUL, 0x01, 0x1F, tab, CR and LF. DEL (0x7F)
// lies above space and stays, and so do blanks inside the text.
TEST(TextRules, TrimRemovesBlanksAndControlCharactersOnlyAtTheEnds) {
    EXPECT_EQ(platform::Trim("  N0CALL \t\r\n"), "N0CALL");
    EXPECT_EQ(platform::Trim(std::string("\x01\x1f a b \x7f", 8)), "a b \x7f");
    EXPECT_EQ(platform::Trim(" \t "), "");
    EXPECT_EQ(platform::Trim(std::string("\0x\0", 3)), "x");
}

// Leading blanks and a sign are accepted. A trailing blank, a fraction, a lone sign, an empty
// string and any value outside 32 bits are rejected.
TEST(TextRules, IntegerParsing) {
    EXPECT_EQ(platform::TryParseInt("42"), 42);
    EXPECT_EQ(platform::TryParseInt("  -7"), -7);
    EXPECT_EQ(platform::TryParseInt("+5"), 5);
    EXPECT_EQ(platform::TryParseInt("2147483647"), 2147483647);
    // The literal 2147483648 does not fit an int, so the minimum is written as -2147483647 - 1;
    // that value is accepted while "2147483648" is not.
    EXPECT_EQ(platform::TryParseInt("-2147483648"), -2147483647 - 1);
    for (const char* bad : {"", " ", "abc", "1a", "2147483648", "1 ", "1.5", "-"}) {
        EXPECT_FALSE(platform::TryParseInt(bad)) << bad;
    }
    // ParseInt quotes the input in its error text.
    try {
        platform::ParseInt("abc");
        FAIL();
    } catch (const platform::AppError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

TEST(TextRules, DecimalsUseAPointWhateverTheLocale) {
    EXPECT_EQ(platform::TryParseDecimal("12.345"), 12.345);
    EXPECT_EQ(platform::TryParseDecimal("0"), 0.0);
    // The decimal separator is always a point, so a comma fails to parse.
    EXPECT_FALSE(platform::TryParseDecimal("12,5"));
    EXPECT_FALSE(platform::TryParseDecimal(""));
    EXPECT_FALSE(platform::TryParseDecimal("abc"));
    EXPECT_EQ(platform::FormatShortestDecimal(12.5), "12.5");
    EXPECT_EQ(platform::FormatShortestDecimal(12.345), "12.345");
    EXPECT_EQ(platform::FormatShortestDecimal(0.0), "0");
    // As a double, 0.1 + 0.2 is not exactly 0.3, yet the text is "0.3". The value is rounded to
    // fewer digits than its exact binary value has, and trailing zeros are dropped, as "0" for 0.0
    // shows.
    EXPECT_EQ(platform::FormatShortestDecimal(0.1 + 0.2), "0.3");
    EXPECT_EQ(platform::FormatShortestDecimal(59.999), "59.999");
    EXPECT_EQ(platform::FormatShortestDecimal(45.25), "45.25");
}

// Large magnitudes never use exponent form; they come out as an optional minus sign and digits
// only.
TEST(TextRules, ShortestDecimalOfEveryMagnitudeIsPlainDigitsThatReadBack) {
    // Values of 1e48 and more once overran the buffer of the plain-digit form.
    for (const double value :
         {1e15, 1e16, 1e47, 1e48, -1e48, 1.5e200, 1e300, std::numeric_limits<double>::max(),
          -std::numeric_limits<double>::max()}) {
        const std::string text = platform::FormatShortestDecimal(value);
        // No point, exponent or other character appears, since every value in this list is a whole
        // number.
        EXPECT_EQ(text.find_first_not_of("-0123456789"), std::string::npos) << value;
        const auto back = platform::TryParseDecimal(text);
        ASSERT_TRUE(back) << text;
        // The digits after the fifteenth significant one are the exact binary value's.
        EXPECT_EQ(*back, value) << text;
    }
    // 1e48 gives 49 digits and DBL_MAX gives 309. -0.0 keeps its sign, and infinities and NaN come
    // out as words.
    EXPECT_EQ(platform::FormatShortestDecimal(1e48).size(), 49u);
    EXPECT_EQ(platform::FormatShortestDecimal(std::numeric_limits<double>::max()).size(), 309u);
    EXPECT_EQ(platform::FormatShortestDecimal(-0.0), "-0");
    EXPECT_EQ(platform::FormatShortestDecimal(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(platform::FormatShortestDecimal(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(platform::FormatShortestDecimal(std::numeric_limits<double>::quiet_NaN()), "nan");
}

}  // namespace
