// Text between byte strings and Qt's characters, in each program's coding.
#include "platform/qt_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::TextCoding;

TEST(QtText, Latin1KeepsEveryByteAsOneCharacter) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const QString text = platform::ToQString(all, TextCoding::Latin1);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0xB0), QChar(0xB0));  // a lone degree sign stays one, never U+FFFD
    EXPECT_EQ(platform::FromQString(text, TextCoding::Latin1), all);
    // A UTF-8 sequence is two characters there, and the same two bytes back.
    EXPECT_EQ(platform::ToQString("\xC3\xA9", TextCoding::Latin1), QStringLiteral("\u00C3\u00A9"));
}

TEST(QtText, Utf8DecodesAndEncodes) {
    EXPECT_EQ(platform::ToQString("caf\xC3\xA9", TextCoding::Utf8), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(platform::FromQString(QStringLiteral("caf\u00E9"), TextCoding::Utf8), "caf\xC3\xA9");
    EXPECT_EQ(platform::ToQString(std::string("a\0b", 3), TextCoding::Utf8).size(), 3);
}

}  // namespace
