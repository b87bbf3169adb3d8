// Text between the programs' byte strings and Qt's characters. Zephrix's texts are UTF-8; Tolvane's
// are 8-bit and go to the wire and to config.txt exactly as they stand, so each of its bytes is
// one character and back, never decoded by the locale (which would turn a lone 0xB0, the degree
// sign of older weather programs, into U+FFFD).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform {

/// How a program's byte strings stand for characters.
enum class TextCoding { Utf8, Latin1 };

/// The characters `text` stands for.
QString ToQString(std::string_view text, TextCoding coding);

/// The bytes that stand for `text`. In Latin-1, a character beyond it becomes "?".
std::string FromQString(const QString& text, TextCoding coding);

}  // namespace platform
