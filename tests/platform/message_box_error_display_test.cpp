// The error display on screen: the message box as the user sees it, in either program's coding.
#include "platform/message_box_error_display.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>

#include "platform/errors.h"
#include "tests/support/qt_application.h"

namespace {

// Fields read off the box that opens; rendered and format come only from a label whose text equals
// the box text, so they stay empty and AutoText if no label matches.
struct Shown {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
    Qt::TextFormat format = Qt::AutoText;
    QString rendered;  // what the label renders, not only what the box was given
};

// Runs a handler that fails with `message` and reads the box that opens.
Shown ShowAndRead(platform::MessageBoxErrorDisplay& display, const std::string& message) {
    testsupport::QtApplication();
    Shown shown;
    // The callback is registered before RunHandler runs, so it is in place when the modal box
    // opens; accepting the box at its end closes it and lets the call return.
    testsupport::OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        shown.modal = box->isModal();
        // Matching labels by text picks the one showing the message rather than any other label
        // inside the box; if several match, the last one wins.
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() == shown.text) {
                shown.rendered = label->text();
                shown.format = label->textFormat();
            }
        }
        box->accept();
    });
    // RunHandler returns false when the handler throws, and the AppError text reaches the box
    // unchanged apart from the period the display adds.
    EXPECT_FALSE(platform::RunHandler(display, [&] { throw platform::AppError(message); }));
    return shown;
}

// The box ends the message with a period, so "File not found" is shown as "File not found.".
TEST(MessageBoxErrorDisplay, ShowsAModalCriticalBoxCaptionedWithTheTitle) {
    platform::MessageBoxErrorDisplay display(QStringLiteral("Zephrix"), platform::TextCoding::Utf8);
    const Shown shown = ShowAndRead(display, "File not found");
    EXPECT_EQ(shown.title, QStringLiteral("Zephrix"));
    EXPECT_EQ(shown.text, QStringLiteral("File not found."));
    EXPECT_EQ(shown.icon, QMessageBox::Critical);
    EXPECT_TRUE(shown.modal);
}

// The label uses PlainText, so the tags appear literally in the box instead of turning the text
// bold.
TEST(MessageBoxErrorDisplay, ShowsMarkupAsPlainText) {
    platform::MessageBoxErrorDisplay display(QStringLiteral("Zephrix"), platform::TextCoding::Utf8);
    const Shown shown = ShowAndRead(display, "Cannot open <b>wx</b>");
    EXPECT_EQ(shown.rendered, QStringLiteral("Cannot open <b>wx</b>."));
    EXPECT_EQ(shown.format, Qt::PlainText);
}

// Under Utf8, the bytes C3 A9 decode to the single character é.
TEST(MessageBoxErrorDisplay, ShowsTheTextInTheProgramsCoding) {
    platform::MessageBoxErrorDisplay utf8(QStringLiteral("Zephrix"), platform::TextCoding::Utf8);
    EXPECT_EQ(ShowAndRead(utf8, "caf\xC3\xA9").text, QStringLiteral("caf\u00E9."));
    platform::MessageBoxErrorDisplay latin1(QStringLiteral("Tolvane"),
                                            platform::TextCoding::Latin1);
    // Under Latin1, each byte becomes one character: B0 becomes the degree sign, and C3 A9 become
    // two characters where UTF-8 would give one.
    const Shown shown = ShowAndRead(latin1, "45\xB0 caf\xC3\xA9");
    EXPECT_EQ(shown.title, QStringLiteral("Tolvane"));
    EXPECT_EQ(shown.text, QStringLiteral("45\u00B0 caf\u00C3\u00A9."));
}

}  // namespace
