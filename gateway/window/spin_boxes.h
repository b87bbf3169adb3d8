// Number boxes that behave as the classic Windows spin edits the settings were designed around:
// any digits may be typed, a value outside the range stands as typed until the box is left and
// is then brought to the nearest bound ("5" becomes 10), and values loaded by the program clamp.
#pragma once

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

namespace zephrix {

/// A whole-number box.
class ClampingSpinBox : public QSpinBox {
    Q_OBJECT
public:
    ClampingSpinBox(int minimum, int maximum, QWidget* parent = nullptr);

    /// The value the text holds, as typed and not yet clamped; the minimum when it holds none.
    int typedValue() const;
    /// The text as it stands, typed or not.
    QString shownText() const { return lineEdit()->text(); }

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

/// The seconds box: three decimals with "." whatever the locale, 0 to 59.999. At most three
/// characters can be typed into it, while the arrows and loaded values are free of that limit.
class SecondsSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    static constexpr int kTypedLimit = 3;

    explicit SecondsSpinBox(QWidget* parent = nullptr);

    /// Loads a value: clamped to the range, and a value that is no number gives the minimum.
    void load(double seconds);
    /// The text as it stands, typed or not.
    QString shownText() const { return lineEdit()->text(); }
    void stepBy(int steps) override;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // Set while a key or input-method event may change the text: only then does the typing
    // limit apply, measured against the text as it stood before the event.
    bool typing_ = false;
    QString textBeforeTyping_;
};

}  // namespace zephrix
