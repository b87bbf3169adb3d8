// The start-up sequence against the real window: every way a start can go, as one table. The
// settings live in temporary folders; the key is written through the typed store, the fallback
// file by hand; time is simulated.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>

#include "gateway/app/zephrix_app.h"
#include "gateway/core/addresses.h"
#include "gateway/settings/setting_names.h"
#include "gateway/settings/settings_store.h"
#include "gateway/settings/typed_store.h"
#include "gateway/window/tform1.h"
#include "gateway/window/tray_presence.h"
#include "tests/gateway/window/window_test_support.h"
#include "tests/support/scripted_upload_socket.h"
#include "tests/support/simulated_event_loop.h"

namespace {

using zephrix::Axis;
namespace names = zephrix::names;

// The caption the table expects when the data-page label was not set from a callsign. FirstRun and
// both failed starts expect it, and so does AKeyValueMissing, whose callsign did load.
const std::string kPlaceholderCaption =
    std::string(zephrix::addresses::kDataPagePrefix) + zephrix::addresses::kPlaceholderCallsign;
// The bare prefix; rows append the loaded callsign, and AFileThatStopsAtABadField expects it
// alone.
const std::string kPrefix = zephrix::addresses::kDataPagePrefix;

// The folders a start reads: a writable or an unwritable settings key, and the program's folder.
struct Folders {
    // Every settings path below is built from this folder's path.
    testsupport::TempFolder root;
    zephrix::SettingsPaths paths;

    explicit Folders(bool keyWritable) {
        const std::string base = root.path();
        QDir(QString::fromStdString(base)).mkpath(QStringLiteral("state"));
        // Both the store file and the fallback file are derived by InFolder from these two
        // folders.
        paths = zephrix::SettingsPaths::InFolder(base + "/state", base + "/program/zephrix");
        if (!keyWritable) {
            // A folder where the store's file is expected: no one, root included, can write it.
            QDir(QString::fromStdString(base)).mkpath(QStringLiteral("state/registry.db"));
        }
    }
    // Each call opens a fresh TypedStore over the same file and key, so AKeyValueMissing can write
    // through one and delete through another.
    zephrix::TypedStore key() const {
        return zephrix::TypedStore(paths.storeFile(), names::kSettingsKey);
    }
    // WriteOnly truncates, and the line is written as given with no newline added. A failed ASSERT
    // here returns only from this helper, not from the test.
    void writeFallbackFile(const std::string& line) const {
        QFile file(QString::fromStdString(paths.fallbackFile()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(line.data(), static_cast<qint64>(line.size()));
    }
};

// Writes every setting the start reads. Only the minimised flag varies, and the values match
// kFullFile field by field.
void WriteFullKey(zephrix::TypedStore key, bool minimized) {
    key.writeString(names::kFileLocation, "/data/wxreport.txt");
    key.writeInteger(names::kLatDeg, 51);
    key.writeInteger(names::kLatMin, 28);
    key.writeReal(names::kLatSec, 30.5);
    key.writeInteger(names::kLonDeg, 0);
    key.writeInteger(names::kLonMin, 7);
    key.writeReal(names::kLonSec, 39.0);
    key.writeInteger(names::kLatHem, 0);
    key.writeInteger(names::kLonHem, 1);
    key.writeString(names::kCallSign, "N0CALL");
    key.writeString(names::kValidation, "12345");
    key.writeInteger(names::kInterval, 15);
    key.writeString(names::kWXstation, "Davis Vantage Pro");
    key.writeString(names::kServerName, "127.0.0.1");
    key.writeString(names::kServerPort, "14580");
    key.writeBool(names::kAutoServer, false);
    key.writeBool(names::kMinimized, minimized);
}

// The same settings as WriteFullKey, in one comma-separated line, with the trailing flags given as
// N or Y.
const char kFullFile[] =
    "/data/wxreport.txt,51,28,30.5,0,7,39,0,1,N0CALL,12345,15,Davis Vantage Pro,127.0.0.1,14580,"
    "N,N,Y";

// One start of the program over the given folders.
struct Start {
    // Members are built in declaration order: the loop comes before the clock and socket that take
    // it, and the form before the app that takes it.
    testsupport::SimulatedEventLoop loop;
    testsupport::SimulatedClock clock{loop, {2024, 5, 1, 9, 21, 40, 0}};
    testsupport::ScriptedUploadSocket socket{loop};
    windowtest::RecordingErrorDisplay errors;
    zephrix::TForm1 form;
    zephrix::ZephrixApp app;
    // Holds what app.start() returned; the table expects true only for rows with no error message.
    bool completed = false;

    // The app is set on the form before start() runs. finishStartup comes last, so it sees the
    // minimised flag that start() loaded.
    Start(const Folders& folders, bool trayAvailable)
        : form(errors, [trayAvailable] { return trayAvailable; }),
          app(form, form, errors, loop, clock, socket, folders.paths) {
        form.setApp(&app);
        completed = app.start();
        form.tray().finishStartup(form.minimized());
    }
    // The app is declared after the form and so is destroyed first; clearing the pointer here
    // leaves the form without a dangling app.
    ~Start() { form.setApp(nullptr); }

    // True only when both fields are enabled. FirstRun, with AutoServer on, expects false; the
    // loaded AutoServer off expects true.
    bool serverFieldsEditable() const {
        return form.findChild<QLineEdit*>(QStringLiteral("serverNameEdit"))->isEnabled() &&
               form.findChild<QLineEdit*>(QStringLiteral("ServerPortEdit"))->isEnabled();
    }
    // The enabled state of Button1. Rows expect it false whenever the key is unwritable.
    bool saveEnabled() const {
        return form.findChild<QPushButton*>(QStringLiteral("Button1"))->isEnabled();
    }
    // Reads the label through its text property, so any widget class with such a property works.
    std::string dataPageCaption() const {
        return form.findChild<QWidget*>(QStringLiteral("Label15"))
            ->property("text")
            .toString()
            .toStdString();
    }
};

// One row of the table; prepare and more may be null, and the test checks for that before calling
// them.
struct StartupCase {
    const char* name;
    bool keyWritable;
    bool trayAvailable;
    std::function<void(const Folders&)> prepare;
    const char* error;  // the message shown, "" for none
    bool windowShown;
    bool scheduleStarted;
    bool saveEnabled;
    std::string callsign;
    std::string dataPageCaption;
    std::function<void(Start&)> more;
};

// The values a window holds when nothing was loaded, e.g. validation "-1", interval 10, station
// index -1, AutoServer and AutoStart on.
void ExpectStartValues(Start& s) {
    EXPECT_EQ(s.form.fileLocation(), "");
    EXPECT_EQ(s.form.validation(), "-1");
    EXPECT_EQ(s.form.intervalText(), "10");
    EXPECT_EQ(s.form.degrees(Axis::Latitude), 0);
    EXPECT_EQ(s.form.secondsText(Axis::Longitude), "0.000");
    EXPECT_EQ(s.form.hemisphere(Axis::Latitude), 0);
    EXPECT_EQ(s.form.hemisphere(Axis::Longitude), 0);
    EXPECT_EQ(s.form.stationIndex(), -1);
    EXPECT_TRUE(s.form.autoServer());
    EXPECT_TRUE(s.form.autoStart());
    EXPECT_FALSE(s.form.minimized());
}

// Checks the values written by WriteFullKey and kFullFile. The last check shows the server fields
// follow the loaded AutoServer off.
void ExpectFullSettings(Start& s) {
    EXPECT_EQ(s.form.fileLocation(), "/data/wxreport.txt");
    EXPECT_EQ(s.form.degrees(Axis::Latitude), 51);
    EXPECT_EQ(s.form.minutes(Axis::Latitude), 28);
    EXPECT_EQ(s.form.secondsText(Axis::Latitude), "30.500");
    EXPECT_EQ(s.form.minutes(Axis::Longitude), 7);
    EXPECT_EQ(s.form.secondsText(Axis::Longitude), "39.000");
    EXPECT_EQ(s.form.hemisphere(Axis::Longitude), 1);
    EXPECT_EQ(s.form.validation(), "12345");
    EXPECT_EQ(s.form.intervalText(), "15");
    EXPECT_EQ(s.form.stationText(), "Davis Vantage Pro");
    EXPECT_EQ(s.form.serverName(), "127.0.0.1");
    EXPECT_EQ(s.form.serverPort(), "14580");
    EXPECT_FALSE(s.form.autoServer());
    EXPECT_TRUE(s.serverFieldsEditable()) << "AutoServerClick ran for the loaded state";
}

// Lets gtest print a row by its name alone; the std::function members have no printable form.
void PrintTo(const StartupCase& c, std::ostream* os) {
    *os << c.name;
}

class StartupVariants : public ::testing::TestWithParam<StartupCase> {
protected:
    StartupVariants() { windowtest::App(); }
};

TEST_P(StartupVariants, RunsTheStepsUpToTheFirstError) {
    const StartupCase& c = GetParam();
    Folders folders(c.keyWritable);
    if (c.prepare) {
        c.prepare(folders);
    }
    Start s(folders, c.trayAvailable);

    if (std::string(c.error).empty()) {
        EXPECT_TRUE(s.errors.messages.empty()) << s.errors.messages.front();
        EXPECT_TRUE(s.completed);
    } else {
        EXPECT_EQ(s.errors.messages, std::vector<std::string>{c.error});
        EXPECT_FALSE(s.completed);
    }
    EXPECT_EQ(s.form.isVisible(), c.windowShown);
    EXPECT_EQ(s.app.slotFinder().enabled(), c.scheduleStarted);
    // Right after start the minute timer and the connect timeout stay off, even in rows where the
    // slot finder runs.
    EXPECT_FALSE(s.app.minuteTimer().enabled());
    EXPECT_FALSE(s.app.connectTimeout().enabled());
    EXPECT_EQ(s.saveEnabled(), c.saveEnabled);
    EXPECT_EQ(s.form.callsign(), c.callsign);
    EXPECT_EQ(s.dataPageCaption(), c.dataPageCaption);
    EXPECT_EQ(s.form.tray().hint(), QStringLiteral("Waiting"));
    // The station list has twelve entries whatever the row loaded.
    EXPECT_EQ(s.form.stationItems().size(), 12u);
    if (c.more) {
        c.more(s);
    }
}

// Columns after the name: key writable, tray available, prepare, error, window shown, schedule
// started, save enabled, callsign, caption, extra checks.
const StartupCase kCases[] = {
    {"FirstRun", true, true, nullptr, "", true, true, true, "", kPlaceholderCaption,
     [](Start& s) {
         ExpectStartValues(s);
         EXPECT_FALSE(s.serverFieldsEditable());
         // The minute counter starts equal to the default interval of 10.
         EXPECT_EQ(s.app.state().serverIndex, 1);
         EXPECT_EQ(s.app.state().minuteCounter, 10);
     }},
    {"LoadFromTheKey", true, true, [](const Folders& f) { WriteFullKey(f.key(), false); }, "", true,
     true, true, "N0CALL", kPrefix + "N0CALL",
     [](Start& s) {
         ExpectFullSettings(s);
         // Here it equals the loaded interval of 15.
         EXPECT_EQ(s.app.state().minuteCounter, 15);
         EXPECT_EQ(s.app.state().slotDigit, 6);  // "L", code 76
     }},
    {"LoadFromTheFile", false, true, [](const Folders& f) { f.writeFallbackFile(kFullFile); }, "",
     true, true, false, "N0CALL", kPrefix + "N0CALL",
     [](Start& s) {
         ExpectFullSettings(s);
         EXPECT_TRUE(s.form.autoStart());
     }},
    {"AFileThatStopsAtABadField", false, true,
     [](const Folders& f) { f.writeFallbackFile("/data/wx.txt,51,abc,30.5,0,7,39,0,1,N0CALL"); },
     "", true, true, false, "", kPrefix,
     [](Start& s) {
         // Loading stops at "abc" in the LatMin field. Fields before it keep their loaded values;
         // that field and all later ones keep start values, and no error is shown.
         EXPECT_EQ(s.form.fileLocation(), "/data/wx.txt");
         EXPECT_EQ(s.form.degrees(Axis::Latitude), 51);
         EXPECT_EQ(s.form.minutes(Axis::Latitude), 0);
         EXPECT_EQ(s.form.secondsText(Axis::Latitude), "0.000");
     }},
    {"NoFileAndAnUnwritableKey", false, true, nullptr, "File not found.", false, false, false, "",
     kPlaceholderCaption,
     [](Start& s) {
         // A click on the icon shows the window with the start values.
         emit s.form.tray().icon().activated(QSystemTrayIcon::Trigger);
         EXPECT_TRUE(s.form.isVisible());
         ExpectStartValues(s);
         EXPECT_FALSE(s.saveEnabled());
         // "Update Now" still works: with no report it simply does nothing.
         s.form.abcButton1Click();
         // Still only the start-up message: the click adds none.
         EXPECT_TRUE(s.errors.messages.size() == 1);
         EXPECT_FALSE(s.app.state().uploadBusy);
     }},
    {"AKeyValueMissing", true, true,
     [](const Folders& f) {
         WriteFullKey(f.key(), false);
         // Removes Interval alone, so the start fails on that one name.
         f.key().deleteValue(names::kInterval);
     },
     "Failed to get data for 'Interval'", false, false, true, "N0CALL", kPlaceholderCaption,
     [](Start& s) {
         // The callsign also loaded before the failure, yet the caption stays the placeholder.
         EXPECT_EQ(s.form.fileLocation(), "/data/wxreport.txt");  // loaded before the error
         EXPECT_EQ(s.form.serverName(), "");                      // never reached
     }},
    {"MinimizedSaved", true, true, [](const Folders& f) { WriteFullKey(f.key(), true); }, "", false,
     true, true, "N0CALL", kPrefix + "N0CALL",
     [](Start& s) {
         // With a tray the saved minimised flag leaves the window hidden; a left click brings it
         // back, not minimised.
         EXPECT_TRUE(s.form.minimized());
         emit s.form.tray().icon().activated(QSystemTrayIcon::Trigger);
         EXPECT_TRUE(s.form.isVisible());
         EXPECT_FALSE(s.form.isMinimized());
     }},
    // Without a tray nothing could show a hidden window: it is shown, minimised when asked.
    {"MinimizedSavedWithoutATray", true, false,
     [](const Folders& f) { WriteFullKey(f.key(), true); }, "", true, true, true, "N0CALL",
     kPrefix + "N0CALL", [](Start& s) { EXPECT_TRUE(s.form.isMinimized()); }},
    {"NoFileAndAnUnwritableKeyWithoutATray", false, false, nullptr, "File not found.", true, false,
     false, "", kPlaceholderCaption, [](Start& s) { EXPECT_FALSE(s.form.isMinimized()); }},
};

// Each case name becomes the test's suffix, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Zephrix, StartupVariants, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Save, then start again from what was saved: the window's values survive the round trip through
// the key, and the data-page caption follows the callsign as typed.
TEST(StartupAfterSave, LoadsWhatTheWindowSaved) {
    windowtest::App();
    Folders folders(true);
    {
        // The first start ends with this scope, before the second reads the same folders.
        Start first(folders, true);
        first.form.setFileLocation("/data/wxreport.txt");
        // Spaces around the callsign are kept and its letters upper-cased, as the saved caption
        // and the reload show.
        first.form.setCallsign(" g4abc ");
        first.form.setDegrees(Axis::Latitude, 52);
        first.form.setSeconds(Axis::Latitude, 12.25);
        first.form.setHemisphere(Axis::Longitude, 1);
        first.form.setInterval(20);
        first.form.setStationIndex(0);
        first.form.setAutoServer(false);
        first.form.setMinimized(true);
        // Button1Click saves the window's values into the key.
        first.form.Button1Click();
        EXPECT_TRUE(first.errors.messages.empty());
        EXPECT_EQ(first.dataPageCaption(), kPrefix + " G4ABC ");
    }
    Start second(folders, true);
    EXPECT_TRUE(second.errors.messages.empty());
    EXPECT_EQ(second.form.callsign(), " G4ABC ");
    EXPECT_EQ(second.dataPageCaption(), kPrefix + " G4ABC ");
    EXPECT_EQ(second.form.degrees(Axis::Latitude), 52);
    EXPECT_EQ(second.form.secondsText(Axis::Latitude), "12.250");
    EXPECT_EQ(second.form.hemisphere(Axis::Longitude), 1);
    EXPECT_EQ(second.form.intervalText(), "20");
    // Station index 0 is reloaded as the first item's text.
    EXPECT_EQ(second.form.stationText(), second.form.stationItems().front());
    EXPECT_FALSE(second.form.autoServer());
    EXPECT_TRUE(second.form.minimized());
    // The saved minimised flag, with a tray present, keeps the second window hidden.
    EXPECT_FALSE(second.form.isVisible());
}

}  // namespace
