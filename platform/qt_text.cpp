/*
 * Turns a program's byte string into Qt characters and back: in Latin-1 each byte is one
 * character, otherwise the bytes are UTF-8.
 */
#include "platform/qt_text.h"

namespace platform {

QString ToQString(std::string_view text, TextCoding coding) {
    const auto size = static_cast<qsizetype>(text.size());
    return coding == TextCoding::Latin1 ? QString::fromLatin1(text.data(), size)
                                        : QString::fromUtf8(text.data(), size);
}

std::string FromQString(const QString& text, TextCoding coding) {
    return coding == TextCoding::Latin1 ? text.toLatin1().toStdString() : text.toStdString();
}

}  // namespace platform
