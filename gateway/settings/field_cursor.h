// Takes the comma-separated fields of the fallback file's line apart from the front, with the
// rules older files were written against.
#pragma once

#include <string>

namespace zephrix {

class FieldCursor {
public:
    /// What is kept of the text after a field is taken off.
    static constexpr int kKeptAfterTake = 999;

    explicit FieldCursor(std::string line) : rest_(std::move(line)) {}

    /// The text before the first ","; empty when no "," is left.
    std::string next() const;
    /// Removes the text up to and including the first "," and keeps at most 999 characters of what
    /// follows; with no "," left the text stays as it is.
    void take();
    /// next(), then take().
    std::string takeField();

    /// True when the remaining text starts with `value` followed by ",". For a value without ","
    /// that is the same as next() == value; it also recognises a value that holds ",".
    bool startsWithField(const std::string& value) const;
    /// Removes `value` and the "," after it (see startsWithField), keeping at most 999 characters.
    void takePrefix(const std::string& value);

    /// Removes leading and trailing blanks and control characters from the remaining text.
    void trim();
    const std::string& rest() const { return rest_; }

private:
    std::string rest_;
};

}  // namespace zephrix
