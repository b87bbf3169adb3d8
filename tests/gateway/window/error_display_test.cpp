// The error display: the "." rule, the message box as the user sees it, and errors escaping a
// handler, a timer tick or a posted call.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <stdexcept>

#include "gateway/window/error_display.h"
#include "gateway/window/error_routing.h"
#include "gateway/window/message_box_error_display.h"
#include "platform/errors.h"
#include "tests/gateway/window/window_test_support.h"
#include "tests/support/simulated_event_loop.h"

namespace {

using windowtest::RecordingErrorDisplay;

// The cases expect a point only when the last character sorts after '.' in ASCII: a digit, a
// letter or '/' gets one, while '-', a quote, '!', a blank or '.' itself does not, and an empty
// message stays empty.
TEST(ErrorDisplayText, AddsAPointOnlyAfterCharactersBeyondThePoint) {
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"File not found", "File not found."},
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"Failed to get data for 'Interval'", "Failed to get data for 'Interval'"},
        {"Disk full!", "Disk full!"},
        {"Done.", "Done."},
        {"ends in a blank ", "ends in a blank "},
        {"I/O error 1", "I/O error 1."},  // digits come after "."
        {"path /", "path /."},            // "/" is the character right after "."
        {"dash -", "dash -"},             // "-" comes right before it
        {"", ""},
        {"Couldn't launch default browser", "Couldn't launch default browser."},
    };
    // Streaming the message names the failing case in the test output.
    for (const Case& c : cases) {
        EXPECT_EQ(zephrix::ErrorDisplayText(c.message), c.shown) << "'" << c.message << "'";
    }
}

TEST(MessageBoxErrorDisplay, ShowsAModalCriticalBoxCaptionedWithTheTitle) {
    windowtest::App();
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
    // The callback reads the box as it is shown, then accepts it to close it so the test can go
    // on.
    windowtest::OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        modal = box->isModal();
        box->accept();
    });
    zephrix::MessageBoxErrorDisplay display;
    // The expected text "File not found." shows this display adding the point before showing the
    // message.
    display.showError("File not found");
    EXPECT_EQ(title, QStringLiteral("Zephrix"));
    EXPECT_EQ(text, QStringLiteral("File not found."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(modal);
}

// The expected text ends in "." because '>' sorts after '.', and the tags must come through
// literally rather than as bold text.
TEST(MessageBoxErrorDisplay, ShowsMarkupAsPlainText) {
    windowtest::App();
    QString shown;
    windowtest::OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        // What the label renders, not only what it was given.
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().contains(QStringLiteral("wx"))) {
                shown = label->text();
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            }
        }
        box->accept();
    });
    zephrix::MessageBoxErrorDisplay display;
    display.showError("Cannot open <b>wx</b>");
    EXPECT_EQ(shown, QStringLiteral("Cannot open <b>wx</b>."));
}

// The error escapes after "first", so "second" never runs, and RunHandler reports the failure by
// returning false.
TEST(RunHandler, ShowsTheErrorAndSkipsTheRestOfTheHandler) {
    RecordingErrorDisplay display;
    std::vector<std::string> steps;
    const bool ran = zephrix::RunHandler(display, [&] {
        steps.push_back("first");
        throw platform::FileError(platform::kFileNotFound);
        steps.push_back("second");
    });
    EXPECT_FALSE(ran);
    EXPECT_EQ(steps, std::vector<std::string>{"first"});
    // The recorded message has no point: here the point rule is left to the message box display.
    EXPECT_EQ(display.messages, std::vector<std::string>{"File not found"});

    // A handler that does not throw returns true and shows nothing, so the count stays at one.
    EXPECT_TRUE(zephrix::RunHandler(display, [] {}));
    EXPECT_EQ(display.messages.size(), 1u);
}

TEST(GuardedEventLoop, AnErrorInATimerTickOrPostedCallIsShownAndTheLoopGoesOn) {
    testsupport::SimulatedEventLoop inner;
    RecordingErrorDisplay display;
    zephrix::GuardedEventLoop loop(inner, display);

    auto timer = loop.createTimer();
    int ticks = 0;
    timer->setInterval(1000);
    timer->setOnTimeout([&] {
        ++ticks;
        throw platform::AppError("Failed to get data for 'Interval'");
    });
    timer->setEnabled(true);
    loop.post([] { throw std::runtime_error("posted"); });
    // At 3500 ms with a 1000 ms interval, ticks fall at 1000, 2000 and 3000 ms. That makes three
    // timer errors plus the posted one, four messages in all.
    inner.runFor(std::chrono::milliseconds(3500));

    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(timer->enabled());
    ASSERT_EQ(display.messages.size(), 4u);
    // The posted call runs before the first tick, so its error is shown first.
    EXPECT_EQ(display.messages[0], "posted");
    EXPECT_EQ(display.messages[1], "Failed to get data for 'Interval'");
}

}  // namespace
