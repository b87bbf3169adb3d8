/*
 * Takes a line's comma-separated fields off the front: rest_ holds only the unread text, and each
 * take drops the leading field and its comma, so next() then sees the following field.
 */
#include "gateway/settings/field_cursor.h"

#include "platform/text.h"

namespace zephrix {

std::string FieldCursor::next() const {
    const int comma = platform::Pos(",", rest_);
    return comma == 0 ? std::string() : platform::Copy(rest_, 1, comma - 1);
}

void FieldCursor::take() {
    const int comma = platform::Pos(",", rest_);
    if (comma > 0) {
        rest_ = platform::Copy(rest_, comma + 1, kKeptAfterTake);
    }
}

std::string FieldCursor::takeField() {
    std::string field = next();
    take();
    return field;
}

bool FieldCursor::startsWithField(const std::string& value) const {
    // The size test comes first, so rest_[value.size()] stays in range, and a value that fills all
    // of rest_ with no comma after it is no match.
    return rest_.size() > value.size() && rest_.compare(0, value.size(), value) == 0 &&
           rest_[value.size()] == ',';
}

void FieldCursor::takePrefix(const std::string& value) {
    // The start skips the value and its comma: with 1-based positions, value "ab" starts the copy
    // at 4, just after "ab,".
    rest_ = platform::Copy(rest_, static_cast<int>(value.size()) + 2, kKeptAfterTake);
}

void FieldCursor::trim() {
    rest_ = platform::Trim(rest_);
}

}  // namespace zephrix
