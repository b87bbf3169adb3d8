// The program put together, on plain fields and virtual time: the start-up's order and the wiring
// of the three timers, the socket and the settings store, from the first slot minute to a
// delivery and a duplicate that is not sent again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gateway/app/zephrix_app.h"
#include "gateway/settings/setting_names.h"
#include "gateway/settings/settings_store.h"
#include "gateway/settings/typed_store.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/recording_error_display.h"
#include "tests/support/scripted_upload_socket.h"
#include "tests/support/simulated_event_loop.h"
#include "tests/support/temp_folder.h"

namespace {

namespace names = zephrix::names;
using testsupport::Millis;

class RecordingWindow : public zephrix::StartupWindow {
public:
    std::function<void(const std::string&)> record;
    void showFromTray() override { record("show"); }
    void autoServerClick() override { record("AutoServerClick"); }
};

class ZephrixAppOnPlainFields : public ::testing::Test {
protected:
    ZephrixAppOnPlainFields() {
        paths = zephrix::SettingsPaths::InFolder(dir / "state", dir / "zephrix");
        testsupport::WriteWholeFile(
            dir / "wxreport.txt", "Dec 14 2008 09:35\r\n180/005g010t045r000p000P000h100b10130\r\n");
    }

    void saveSettings(const std::string& callsign) {
        zephrix::TypedStore key(paths.storeFile(), names::kSettingsKey);
        key.writeString(names::kFileLocation, dir / "wxreport.txt");
        for (const char* name : {names::kLatDeg, names::kLatMin, names::kLonDeg, names::kLonMin,
                                 names::kLatHem, names::kLonHem}) {
            key.writeInteger(name, 0);
        }
        key.writeReal(names::kLatSec, 0);
        key.writeReal(names::kLonSec, 0);
        key.writeString(names::kCallSign, callsign);
        key.writeString(names::kValidation, "-1");
        key.writeInteger(names::kInterval, 10);
        key.writeString(names::kServerName, "127.0.0.1");
        key.writeString(names::kServerPort, "14580");
        key.writeBool(names::kAutoServer, false);
    }

    testsupport::TempFolder dir;
    zephrix::SettingsPaths paths;
    testsupport::SimulatedEventLoop loop;
    testsupport::SimulatedClock clock{loop, {2024, 5, 1, 9, 21, 40, 0}};
    testsupport::ScriptedUploadSocket socket{loop};
    testsupport::FakeMainView view;
    RecordingWindow window;
    testsupport::RecordingErrorDisplay errors;
};

TEST_F(ZephrixAppOnPlainFields, StartsInOrderAndUploadsInTheFirstSlotMinute) {
    saveSettings("N0CALL4");
    zephrix::ZephrixApp app(view, window, errors, loop, clock, socket, paths);
    std::vector<std::string> log;
    window.record = [&](const std::string& what) {
        log.push_back(what + (app.slotFinder().enabled() ? " (schedule on)" : ""));
    };
    view.onCheckBoxClick = [&] { window.autoServerClick(); };

    ASSERT_TRUE(app.start());
    EXPECT_TRUE(errors.messages.empty());
    // Loading AutoServer off and AutoStart off (no autostart entry) clicks both boxes; start-up
    // runs the handler once more before the schedule starts, and the window shows before it.
    EXPECT_EQ(log, (std::vector<std::string>{"AutoServerClick", "AutoServerClick", "show",
                                             "AutoServerClick"}));
    EXPECT_EQ(view.trayHint, "Waiting");
    EXPECT_EQ(view.dataPageCaption, "https://www.findu.com/cgi-bin/wxpage.cgi?call=N0CALL4");
    EXPECT_TRUE(app.slotFinder().enabled());
    EXPECT_EQ(app.slotFinder().interval(), 60000u);
    EXPECT_EQ(app.connectTimeout().interval(), 10000u);
    EXPECT_FALSE(app.minuteTimer().enabled());

    // 09:24:40 is the first tick in a minute ending in 4; the run comes 0.1 s later.
    loop.runFor(Millis(179000));
    EXPECT_TRUE(socket.connections().empty());
    loop.runFor(Millis(10000));
    ASSERT_EQ(socket.connections().size(), 1u);
    EXPECT_EQ(socket.connections()[0].attemptAt, Millis(180100));
    EXPECT_EQ(socket.connections()[0].host, "127.0.0.1");
    EXPECT_EQ(socket.allTexts(),
              (std::vector<std::string>{
                  "user N0CALL4 pass -1 vers Zephrix 1.9.8.0\r\n",
                  "N0CALL4>APRS,TCPXX*:@140935z0000.00N/00000.00W_180/005g010t045r000p000P000h00"
                  "b10130v\r\n"}));

    // Ten minutes on, the same report is not sent again: the packet was stored in the key.
    loop.runFor(Millis(10 * 60000));
    EXPECT_EQ(socket.connections().size(), 1u);
    EXPECT_EQ(
        zephrix::TypedStore(paths.storeFile(), names::kSettingsKey).readString(names::kAprsPacket),
        socket.allTexts()[1]);

    // "Update Now" by hand goes the same way and finds the same packet.
    app.updateNow();
    loop.runFor(Millis(15000));
    EXPECT_EQ(socket.connections().size(), 1u);
    EXPECT_FALSE(app.state().uploadBusy);
}

TEST_F(ZephrixAppOnPlainFields, AnErrorInTheLoadEndsTheStartUpThere) {
    saveSettings("N0CALL");
    zephrix::TypedStore(paths.storeFile(), names::kSettingsKey).writeString(names::kLatDeg, "x");
    zephrix::ZephrixApp app(view, window, errors, loop, clock, socket, paths);
    std::vector<std::string> log;
    window.record = [&](const std::string& what) { log.push_back(what); };

    EXPECT_FALSE(app.start());
    EXPECT_EQ(errors.messages, std::vector<std::string>{"Invalid data type for 'LatDeg'"});
    EXPECT_TRUE(log.empty()) << "neither shown nor AutoServerClick";
    EXPECT_FALSE(app.slotFinder().enabled());
    EXPECT_TRUE(view.trayHints.empty());
    loop.runFor(Millis(3600000));
    EXPECT_TRUE(socket.connections().empty());
}

TEST_F(ZephrixAppOnPlainFields, AStoreThatTakesNoChangeIsReadOnlyAndAPacketGoesOutOnce) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    // The administrator's store: the database may be written by everyone, its folder only by
    // the administrator, so no journal can be made there. The report lies in a folder the user
    // may write, for its copy.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string wx = dir / "wx";
    ASSERT_EQ(::mkdir(wx.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(wx.c_str(), 0777), 0);
    const std::string report = wx + "/wxreport.txt";
    testsupport::WriteWholeFile(report,
                                "Dec 14 2008 09:35\r\n180/005g010t045r000p000P000h100b10130\r\n");
    saveSettings("N0CALL");
    zephrix::TypedStore key(paths.storeFile(), names::kSettingsKey);
    key.writeString(names::kFileLocation, report);
    key.writeString(names::kTestWrite, "test");  // as the administrator's own start left it
    ASSERT_EQ(::chmod(paths.storeFile().c_str(), 0666), 0);
    testsupport::WriteWholeFile(paths.fallbackFile(),
                                report + ",0,0,0,0,0,0,0,0,N0CALL,-1,10,127.0.0.1,14580,N,N,N");

    const auto result = testsupport::RunUnprivileged([&] {
        zephrix::ZephrixApp app(view, window, errors, loop, clock, socket, paths);
        window.record = [](const std::string&) {};
        if (!app.start()) {
            return std::string("start-up failed");
        }
        // Two runs on the same report: the packet delivered by the first is not sent again.
        for (int run = 0; run < 2; ++run) {
            app.updateNow();
            loop.runFor(Millis(15000));
        }
        return std::string(view.saveEnabled ? "save on" : "save off") + "|" +
               std::to_string(socket.connections().size()) + " connection(s)|" +
               std::to_string(errors.messages.size()) + " message(s)|" +
               (app.state().uploadBusy ? "busy" : "idle");
    });
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, "save off|1 connection(s)|0 message(s)|idle");
}

}  // namespace
