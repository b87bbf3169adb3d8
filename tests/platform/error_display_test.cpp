// The error display's rules, shared by both programs: the "." rule, and errors escaping a handler,
// a timer tick or a posted call.
#include "platform/error_display.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/error_routing.h"
#include "platform/errors.h"
#include "tests/support/recording_error_display.h"
#include "tests/support/simulated_event_loop.h"

namespace {

using testsupport::RecordingErrorDisplay;

TEST(ErrorText, AddsAPointOnlyAfterCharactersBeyondThePoint) {
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"File not found", "File not found."},
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"Asynchronous socket error 10061", "Asynchronous socket error 10061."},
        {"Failed to get data for 'Interval'", "Failed to get data for 'Interval'"},
        {"Windows socket error: Broken pipe (10054), on API 'send'",
         "Windows socket error: Broken pipe (10054), on API 'send'"},
        {"Disk full!", "Disk full!"},
        {"Done.", "Done."},
        {"ends in a blank ", "ends in a blank "},
        {"ends in a comma,", "ends in a comma,"},
        {"I/O error 1", "I/O error 1."},  // digits come after "."
        {"path /", "path /."},            // "/" is the character right after "."
        {"dash -", "dash -"},             // "-" comes right before it
        {"", ""},
        {"Couldn't launch default browser", "Couldn't launch default browser."},
        {"caf\xE9", "caf\xE9."},  // an 8-bit character comes after "."
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ErrorText(c.message), c.shown) << "'" << c.message << "'";
    }
}

TEST(RunHandler, ShowsTheErrorAndSkipsTheRestOfTheHandler) {
    RecordingErrorDisplay display;
    std::vector<std::string> steps;
    const bool ran = platform::RunHandler(display, [&] {
        steps.push_back("first");
        throw platform::FileError(platform::kFileNotFound);
        steps.push_back("second");
    });
    EXPECT_FALSE(ran);
    EXPECT_EQ(steps, std::vector<std::string>{"first"});
    EXPECT_EQ(display.messages, std::vector<std::string>{"File not found."});

    EXPECT_TRUE(platform::RunHandler(display, [] {}));
    EXPECT_EQ(display.messages.size(), 1u);
}

TEST(RunHandler, ShowsTheErrorOnceTheCatchIsLeft) {
    // The box runs a message loop of its own, and handlers that run inside it may raise errors
    // of their own: it is opened with no error being handled.
    struct Display : platform::ErrorDisplay {
        void showError(const std::string& text) override {
            shown.push_back(text);
            handling = std::current_exception() != nullptr;
        }
        std::vector<std::string> shown;
        bool handling = true;
    } display;
    platform::RunHandler(display, [] { throw platform::AppError("Cannot open wx"); });
    EXPECT_EQ(display.shown, std::vector<std::string>{"Cannot open wx."});
    EXPECT_FALSE(display.handling);
}

TEST(GuardedEventLoop, AnErrorInATimerTickOrPostedCallIsShownAndTheLoopGoesOn) {
    testsupport::SimulatedEventLoop inner;
    RecordingErrorDisplay display;
    platform::GuardedEventLoop loop(inner, display);

    auto timer = loop.createTimer();
    int ticks = 0;
    timer->setInterval(1000);
    timer->setOnTimeout([&] {
        ++ticks;
        throw platform::AppError("Failed to get data for 'Interval'");
    });
    timer->setEnabled(true);
    loop.post([] { throw std::runtime_error("posted"); });
    inner.runFor(std::chrono::milliseconds(3500));

    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(timer->enabled());
    ASSERT_EQ(display.messages.size(), 4u);
    EXPECT_EQ(display.messages[0], "posted.");
    EXPECT_EQ(display.messages[1], "Failed to get data for 'Interval'");
}

}  // namespace
