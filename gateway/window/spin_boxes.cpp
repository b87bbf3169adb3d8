/*
 * Implements the two number boxes by overriding Qt's validate and fixup. While the user types,
 * out-of-range text is Intermediate, so it stays in the box. When focus leaves, fixup clamps it to
 * the nearest bound. ReadTypedInteger is shared by the integer box's validate, fixup and
 * typedValue. The seconds box adds a typing-length limit, switched on only during key and
 * input-method events.
 */
#include "gateway/window/spin_boxes.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

namespace zephrix {

namespace {

// A sign and digits, or the beginnings of one; the value is clamped into `int`'s range so that
// a long run of digits still counts as beyond the maximum.
struct TypedNumber {
    // False for "", "+" or "-", which are accepted as the start of a number but carry no value.
    bool complete = false;  // digits present
    long long value = 0;
};

// Returns nullopt for anything but an optional sign followed by digits, which makes validate
// answer Invalid and Qt refuse the keystroke.
std::optional<TypedNumber> ReadTypedInteger(const QString& text) {
    static const QRegularExpression kShape(QStringLiteral("^([+-]?)(\\d*)$"));
    const auto match = kShape.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    TypedNumber number;
    const QString digits = match.captured(2);
    if (digits.isEmpty()) {
        return number;
    }
    number.complete = true;
    bool ok = false;
    // More than 12 digits are read as 999999999999, which stays far outside int's range without
    // overflowing long long; "-" followed by 13 digits gives -999999999999.
    long long value = digits.size() > 12 ? 999999999999LL : digits.toLongLong(&ok);
    if (match.captured(1) == QStringLiteral("-")) {
        value = -value;
    }
    number.value = value;
    return number;
}

}  // namespace

ClampingSpinBox::ClampingSpinBox(int minimum, int maximum, QWidget* parent) : QSpinBox(parent) {
    setRange(minimum, maximum);
    setSingleStep(1);
    // Together with the Intermediate answers below, this makes fixup bring a value left out of
    // range to the nearest bound.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // The C locale keeps digits and signs the same whatever the user's locale is.
    setLocale(QLocale::c());
}

int ClampingSpinBox::typedValue() const {
    const auto number = ReadTypedInteger(lineEdit()->text());
    // No digits, or a value outside int's range, gives the minimum; a value outside the box's own
    // range but inside int's is returned unclamped.
    if (!number || !number->complete || number->value < INT32_MIN || number->value > INT32_MAX) {
        return minimum();
    }
    return static_cast<int>(number->value);
}

QValidator::State ClampingSpinBox::validate(QString& input, int&) const {
    const auto number = ReadTypedInteger(input);
    if (!number) {
        return QValidator::Invalid;
    }
    if (!number->complete) {
        return QValidator::Intermediate;
    }
    // For a box from 10 upward, a typed "5" is Intermediate and so is kept while editing; fixup
    // later turns it into "10".
    return number->value >= minimum() && number->value <= maximum() ? QValidator::Acceptable
                                                                    : QValidator::Intermediate;
}

void ClampingSpinBox::fixup(QString& input) const {
    const auto number = ReadTypedInteger(input);
    // Text with no digits falls back to the minimum before clamping, so an emptied box shows the
    // minimum on leaving.
    long long value = number && number->complete ? number->value : minimum();
    value = std::clamp<long long>(value, minimum(), maximum());
    input = QString::number(value);
}

SecondsSpinBox::SecondsSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    setLocale(QLocale::c());
    setDecimals(3);
    setRange(0.0, 59.999);
    setSingleStep(0.001);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

void SecondsSpinBox::load(double seconds) {
    // NaN would pass through std::clamp unchanged, so it is replaced first.
    if (std::isnan(seconds)) {
        seconds = minimum();
    }
    setValue(std::clamp(seconds, minimum(), maximum()));
}

// Arrow keys reach stepBy from inside keyPressEvent while typing_ is set; clearing it for the step
// keeps the three-character limit off stepped values.
void SecondsSpinBox::stepBy(int steps) {
    const bool typing = typing_;
    typing_ = false;
    QDoubleSpinBox::stepBy(steps);
    typing_ = typing;
}

QValidator::State SecondsSpinBox::validate(QString& input, int&) const {
    // Only growth beyond three characters is refused: with "12.345" loaded, deleting a character
    // is allowed, while typing a fourth character into "12." is refused.
    if (typing_ && input.size() > kTypedLimit && input.size() > textBeforeTyping_.size()) {
        return QValidator::Invalid;
    }
    static const QRegularExpression kShape(QStringLiteral("^\\d*(\\.\\d{0,3})?$"));
    if (!kShape.match(input).hasMatch()) {
        return QValidator::Invalid;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(input, &ok);
    if (!ok) {
        return QValidator::Intermediate;  // empty, or a lone "."
    }
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                    : QValidator::Intermediate;
}

void SecondsSpinBox::fixup(QString& input) const {
    bool ok = false;
    double value = QLocale::c().toDouble(input, &ok);
    if (!ok) {
        value = minimum();
    }
    // textFromValue gives the three-decimal form, so an empty or lone "." becomes "0.000".
    input = textFromValue(std::clamp(value, minimum(), maximum()));
}

void SecondsSpinBox::keyPressEvent(QKeyEvent* event) {
    // Taken before the base class edits the text, so validate can compare the new length against
    // it.
    textBeforeTyping_ = lineEdit()->text();
    typing_ = true;
    QDoubleSpinBox::keyPressEvent(event);
    typing_ = false;
}

void SecondsSpinBox::inputMethodEvent(QInputMethodEvent* event) {
    textBeforeTyping_ = lineEdit()->text();
    typing_ = true;
    QDoubleSpinBox::inputMethodEvent(event);
    typing_ = false;
}

}  // namespace zephrix
