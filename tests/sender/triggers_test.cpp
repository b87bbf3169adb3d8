// The three ways a send starts. Timer1's rule runs in virtual time; the report watch runs on the
// real event loop against real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "platform/files.h"
#include "tests/sender/sender_test_support.h"
#include "tests/support/simulated_event_loop.h"

namespace {

using namespace sendertest;
using testsupport::Millis;
using testsupport::SimulatedEventLoop;
using tolvane::Box;
using tolvane::Edit;
using Lines = std::vector<std::string>;

class TimerRuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Lines lines = DefaultConfigLines();
        lines[7] = "127.0.0.1";
        WriteConfig(lines);
        WriteFile("wxdata.txt", "t\r\nW\r\n");
    }
    tolvane::TForm1& create() { return harness.create(socket, &loop); }

    SimulatedEventLoop loop;  // these outlive the window
    ScriptedClientSocket socket;
    WindowHarness harness;
};

TEST_F(TimerRuleTest, EveryChangeOfTheMinutesOrTheTickRunsTheRule) {
    tolvane::TForm1& w = create();
    const platform::Timer& timer1 = w.form().timer1();
    EXPECT_FALSE(timer1.enabled());

    w.CheckBoxSendEvery->setChecked(true);
    EXPECT_TRUE(timer1.enabled());
    EXPECT_EQ(timer1.interval(), 10u * 60000u);
    // Emptied in one step: the timer goes on at 10 minutes.
    w.EditMin->clear();
    EXPECT_TRUE(timer1.enabled());
    EXPECT_EQ(timer1.interval(), 10u * 60000u);
    // "10" backspaced from the end passes through "1".
    w.EditMin->setText(QStringLiteral("10"));
    w.EditMin->end(false);
    w.EditMin->backspace();
    w.EditMin->backspace();
    EXPECT_EQ(w.EditMin->text().toStdString(), "");
    EXPECT_TRUE(timer1.enabled());
    EXPECT_EQ(timer1.interval(), 60000u);

    struct Step {
        const char* minutes;
        bool enabled;
        std::uint32_t interval;
    };
    const Step steps[] = {
        {"0", true, 0u},   // runs, never fires
        {"-5", true, 0u},  // as 0: no wrap-around to 49 days, no tick at once
        {"71582", true, 4294920000u},
        {"71583", true, std::numeric_limits<std::uint32_t>::max()},
        {"7", true, 7u * 60000u},
        {"x", false, 7u * 60000u},
        {"3", true, 3u * 60000u},
    };
    for (const auto& s : steps) {
        w.EditMin->setText(QString::fromUtf8(s.minutes));
        EXPECT_EQ(timer1.enabled(), s.enabled) << s.minutes;
        if (s.enabled) {
            EXPECT_EQ(timer1.interval(), s.interval) << s.minutes;
        }
    }
    EXPECT_EQ(harness.errors.messages, Lines{"'x' is not a valid integer value."});
    w.CheckBoxSendEvery->setChecked(false);
    EXPECT_FALSE(timer1.enabled());
    // Unticked, the minutes do nothing.
    w.EditMin->setText(QStringLiteral("x2"));
    EXPECT_FALSE(timer1.enabled());
    EXPECT_EQ(harness.errors.messages.size(), 1u);
}

TEST_F(TimerRuleTest, SendsOneIntervalAfterEachStartAndKeepsGoingAfterErrors) {
    tolvane::TForm1& w = create();
    w.EditMin->setText(QStringLiteral("1"));
    w.CheckBoxSendEvery->setChecked(true);
    const Millis start = loop.now();
    loop.runUntil(start + Millis(59999));
    EXPECT_EQ(socket.opens, 0) << "never at once";
    loop.runUntil(start + Millis(60001));
    EXPECT_EQ(socket.opens, 1);
    // Typing restarts the count: "2" at 90 s moves the next send to 210 s.
    loop.runUntil(start + Millis(90000));
    w.EditMin->setText(QStringLiteral("2"));
    loop.runUntil(start + Millis(209999));
    EXPECT_EQ(socket.opens, 1);
    loop.runUntil(start + Millis(210001));
    EXPECT_EQ(socket.opens, 2);
    // A send that fails shows its error; the timer goes on.
    w.EditLocation->setText(QStringLiteral("gone.txt"));
    loop.runUntil(start + Millis(210001 + 2 * 120000));
    EXPECT_EQ(harness.errors.messages, (Lines{"File not found.", "File not found."}));
    EXPECT_TRUE(w.form().timer1().enabled());
    // "0" never fires.
    w.EditMin->setText(QStringLiteral("0"));
    loop.runFor(Millis(24LL * 3600 * 1000));
    EXPECT_EQ(harness.errors.messages.size(), 2u);
}

TEST_F(TimerRuleTest, ShowTimeRuleStopsATickedBoxWithNoMinutes) {
    Lines lines = DefaultConfigLines();
    lines[1] = "true";
    lines[2] = "";
    WriteConfig(lines);
    tolvane::TForm1& w = create();
    // The load ticked the box with the default minutes and left the timer on when they emptied.
    EXPECT_TRUE(w.form().timer1().enabled());
    w.show();
    EXPECT_FALSE(w.form().timer1().enabled());
    EXPECT_TRUE(harness.errors.messages.empty());
}

TEST_F(TimerRuleTest, ShowTimeRuleRestartsTheCount) {
    Lines lines = DefaultConfigLines();
    lines[1] = "true";
    lines[2] = "1";
    lines[7] = "127.0.0.1";
    WriteConfig(lines);
    tolvane::TForm1& w = create();
    loop.runFor(Millis(40000));
    w.show();
    const Millis shown = loop.now();
    loop.runUntil(shown + Millis(59999));
    EXPECT_EQ(socket.opens, 0);
    loop.runUntil(shown + Millis(60001));
    EXPECT_EQ(socket.opens, 1);
}

class WatchTest : public ::testing::Test {
protected:
    // A settings file with "when updating a file" ticked and a report written long ago.
    void SetUp() override {
        Lines lines = DefaultConfigLines();
        lines[3] = "true";
        lines[7] = "127.0.0.1";
        WriteConfig(lines);
        WriteFile("wxdata.txt", "t\r\nW\r\n");
        SetWriteTime("wxdata.txt", 1700000000, 0);
    }
    tolvane::TForm1& create() { return harness.create(socket); }
    // Waits for `count` more looks at the report file.
    bool waitTicks(tolvane::TForm1& w, int count) {
        const int target = w.form().watchTicks() + count;
        return WaitUntil([&] { return w.form().watchTicks() >= target; });
    }

    ScriptedClientSocket socket;  // outlives the window
    WindowHarness harness;
};

TEST_F(WatchTest, AnUnchangedReportSendsNothingAndATouchSendsAtTheNextLook) {
    tolvane::TForm1& w = create();
    EXPECT_EQ(w.form().lastReportWriteTime(), 1700000000LL * 1000000000LL);
    ASSERT_TRUE(waitTicks(w, 3));
    EXPECT_EQ(socket.opens, 0);

    // A change of a few nanoseconds counts.
    SetWriteTime("wxdata.txt", 1700000000, 7);
    const int touchedAt = w.form().watchTicks();
    ASSERT_TRUE(WaitUntil([&] { return socket.opens == 1; }));
    EXPECT_LE(w.form().watchTicks() - touchedAt, 2) << "sent once the change held for a look";
    EXPECT_EQ(w.form().lastReportWriteTime(), 1700000000LL * 1000000000LL + 7);
    EXPECT_EQ(w.logLines().front(), "Direct connect to 127.0.0.1");

    // An earlier time is a change too.
    SetWriteTime("wxdata.txt", 1600000000, 0);
    ASSERT_TRUE(WaitUntil([&] { return socket.opens == 2; }));
    ASSERT_TRUE(waitTicks(w, 3));
    EXPECT_EQ(socket.opens, 2);
    EXPECT_TRUE(harness.errors.messages.empty());
}

// A weather program that writes its report in steps: nothing goes out while the file keeps
// changing from one look to the next, by its time or only by its size; the complete report goes
// out once it has held still for a look.
TEST_F(WatchTest, AReportStillBeingWrittenIsNotSent) {
    tolvane::TForm1& w = create();
    ASSERT_TRUE(waitTicks(w, 1));
    // Each step lands just after a look, long before the next.
    WriteFile("wxdata.txt", "Mar 05 2026 07:09\r\n");
    SetWriteTime("wxdata.txt", 1700000100, 0);
    ASSERT_TRUE(waitTicks(w, 1));
    WriteFile("wxdata.txt", "Mar 05 2026 07:09\r\n000/000");
    SetWriteTime("wxdata.txt", 1700000100, 0);  // a coarse clock: the same time, a new size
    ASSERT_TRUE(waitTicks(w, 1));
    WriteFile("wxdata.txt", "Mar 05 2026 07:09\r\n000/000g000t046\r\n");
    SetWriteTime("wxdata.txt", 1700000101, 0);
    ASSERT_TRUE(waitTicks(w, 1));
    EXPECT_EQ(socket.opens, 0) << "sent while still being written";
    ASSERT_TRUE(waitTicks(w, 1));
    EXPECT_EQ(socket.opens, 1);
    EXPECT_EQ(w.caption(tolvane::ReportLabel::Second), "000/000g000t046");
    ASSERT_TRUE(waitTicks(w, 2));
    EXPECT_EQ(socket.opens, 1);
}

TEST_F(WatchTest, PointingTheLocationAtAnotherExistingFileSends) {
    tolvane::TForm1& w = create();
    WriteFile("other.txt", "t\r\nW2\r\n");
    SetWriteTime("other.txt", 1500000000, 0);
    ASSERT_TRUE(waitTicks(w, 2));
    EXPECT_EQ(socket.opens, 0);
    w.EditLocation->setText(QStringLiteral("no-such-file.txt"));
    ASSERT_TRUE(waitTicks(w, 2));
    EXPECT_EQ(socket.opens, 0) << "a missing file is no change";
    w.EditLocation->setText(QString::fromStdString(harness.folder.file("other.txt")));
    ASSERT_TRUE(WaitUntil([&] { return socket.opens == 1; }));
    EXPECT_EQ(w.Label7->text().toStdString(), "W2");
}

TEST_F(WatchTest, AFailedSendIsNotRetriedUntilTheNextChange) {
    tolvane::TForm1& w = create();
    const std::string badHost = std::string(64, 'a') + ".invalid";
    w.EditServer->setText(QString::fromStdString(badHost));
    SetWriteTime("wxdata.txt", 1700000001, 0);
    ASSERT_TRUE(WaitUntil([&] { return w.logLines().size() == 1; }));
    ASSERT_TRUE(waitTicks(w, 3));
    EXPECT_EQ(w.logLines(), Lines{"Direct connect to " + badHost});
}

TEST_F(WatchTest, SendsOnlyWhileWhenUpdatingAFileIsTicked) {
    tolvane::TForm1& w = create();
    w.CheckBoxFileUpd->setChecked(false);
    SetWriteTime("wxdata.txt", 1700000002, 0);
    ASSERT_TRUE(
        WaitUntil([&] { return w.form().lastReportWriteTime() == 1700000002LL * 1000000000LL; }));
    // Ticking it later does not send for the change it missed...
    w.CheckBoxFileUpd->setChecked(true);
    ASSERT_TRUE(waitTicks(w, 3));
    EXPECT_EQ(socket.opens, 0);
    // ...only for the next one.
    SetWriteTime("wxdata.txt", 1700000003, 0);
    ASSERT_TRUE(WaitUntil([&] { return socket.opens == 1; }));
}

TEST_F(WatchTest, ATimeTakenAtStartUpOnlyAfterACompleteLoad) {
    // Without a settings file nothing is loaded, so the first look at an existing report counts
    // as a change; with the box at its default (unticked) it is tracked but not sent.
    std::filesystem::remove("config.txt");
    tolvane::TForm1& w = create();
    EXPECT_EQ(harness.errors.messages, Lines{"File not found."});
    EXPECT_EQ(w.form().lastReportWriteTime(), 0);
    ASSERT_TRUE(WaitUntil([&] { return w.form().lastReportWriteTime() != 0; }));
    EXPECT_EQ(socket.opens, 0);
}

}  // namespace
