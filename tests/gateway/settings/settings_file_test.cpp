// Loading from the fallback file when the key cannot be written, and the file a save leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/text.h"
#include "settings_fixture.h"
#include "tests/support/child_process.h"

namespace settingstest {
namespace {

// Loads settings from the fallback text file, a comma-separated line read only when the key cannot
// be written; every case compares the window it fills against throughInterval with that case's
// changes applied.
class SettingsFileTest : public SettingsFixture {
protected:
    /// The fields of a file, with `validation` in its place.
    static std::string Line(const std::string& validation, const std::string& afterInterval) {
        // Fields in order: report path, latitude degrees, minutes, seconds, longitude degrees,
        // minutes, seconds, latitude's 0 and longitude's 1 as in throughInterval, callsign,
        // validation and interval 15.
        return "/wx/report.txt,51,30,12.5,7,45,45.25,0,1,CW1234," + validation + ",15" +
               afterInterval;
    }

    /// The window a complete file with these values loads into, before the station field.
    static FakeMainView throughInterval() {
        FakeMainView v = freshView();
        v.fileLocationText = "/wx/report.txt";
        // The file's 12.5 seconds appear in the box with three decimals.
        v.lat = {51, 30, "12.500", 0};
        v.lon = {7, 45, "45.250", 1};
        v.callsignText = "CW1234";
        v.validationText = kPasscode;
        v.interval = "15";
        return v;
    }

    // Making the key unwritable first is what sends start-up to the fallback file instead of the
    // key.
    std::string loadFile(FakeMainView& view) {
        makeKeyUnwritable();
        return startUp(view);
    }
};

TEST_F(SettingsFileTest, FilesWithAndWithoutStationAndTheirEdges) {
    const std::string v = protect(kPasscode);
    const std::string longHost(1000, 'h');
    struct Case {
        const char* name;
        std::string line;
        std::function<void(FakeMainView&)> expect;
    } cases[] = {
        {"with a station", Line(v, ",Davis Vantage Pro,host,14580,N,Y,N"),
         [](FakeMainView& e) {
             // N,Y,N after the port sets the automatic server, minimized and autostart boxes to
             // off, on and off.
             e.selectStation("Davis Vantage Pro");
             e.serverNameText = "host";
             e.serverPortText = "14580";
             e.autoServerChecked = false;
             e.minimizedChecked = true;
             e.autoStartChecked = false;
         }},
        {"without a station", Line(v, ",host,14580,Y,N,Y"),
         [](FakeMainView& e) {
             // Y,N,Y matches the boxes throughInterval already carries, so only the server texts
             // change.
             e.serverNameText = "host";
             e.serverPortText = "14580";
         }},
        {"a station whose name holds commas", Line(v, ",WM918, WX-200,host,14580,N,N,Y"),
         [](FakeMainView& e) {
             // A name from the station list is matched whole, so its comma does not split it into
             // two fields.
             e.selectStation("WM918, WX-200");
             e.serverNameText = "host";
             e.serverPortText = "14580";
             e.autoServerChecked = false;
         }},
        {"a station no longer in the list is read as the server name",
         Line(v, ",Vantage Pro 3,host,14580,N,Y,N"),
         [](FakeMainView& e) {
             // An unknown station is not taken as one, so every later field reads one place off:
             // the station text lands in the server name and host in the port.
             e.serverNameText = "Vantage Pro 3";
             e.serverPortText = "host";
             e.autoServerChecked = false;
             e.minimizedChecked = false;
             e.autoStartChecked = false;
         }},
        {"blanks and a second line after the last fields", Line(v, ",host,14580,Y, N , Y \r\nmore"),
         [](FakeMainView& e) {
             // The blanks around the flags are trimmed, and nothing after the CR is read.
             e.serverNameText = "host";
             e.serverPortText = "14580";
         }},
        {"ending after the interval's comma", Line(v, ","),
         [](FakeMainView& e) {
             // Flags missing from the line come out as all three boxes off.
             e.autoServerChecked = false;
             e.minimizedChecked = false;
             e.autoStartChecked = false;
         }},
        {"ending with the interval digits", Line(v, ""),
         [](FakeMainView& e) { e.interval = "10"; }},
        {"third field abc",
         "/wx/report.txt,51,abc,12.5,7,45,45.25,0,1,CW1234," + v + ",15,h,1,Y,N,Y",
         [](FakeMainView& e) {
             // Reading stops at the first field that is not a number, keeping only the path and
             // latitude degrees read before it; the rest stays as a fresh window.
             const FakeMainView loaded = e;
             e = freshView();
             e.fileLocationText = loaded.fileLocationText;
             e.lat.degrees = loaded.lat.degrees;
         }},
        {"a report path holding a comma reads one place off",
         "C:\\vws,data\\wx.txt,51,30,12.5,7,45,45.25,0,1,CW1234," + v + ",15,h,1,Y,N,Y",
         [](FakeMainView& e) {
             // The comma splits the path, so data\wx.txt falls where latitude degrees belong and
             // reading stops after the path.
             e = freshView();
             e.fileLocationText = "C:\\vws";
         }},
        {"numbers outside the boxes' ranges",
         "/wx/report.txt,200,30,75,7,45,45.25,0,1,CW1234," + v + ",5,h,1,Y,N,Y",
         [](FakeMainView& e) {
             // Values outside the boxes' ranges are pulled in: degrees 200 become 180, seconds 75
             // become 59.999 and interval 5 becomes 10.
             e.lat.degrees = 180;
             e.lat.secondsText = "59.999";
             e.interval = "10";
             e.serverNameText = "h";
             e.serverPortText = "1";
         }},
        {"a plain validation of an older save", Line(kPasscode, ",host,14580,Y,N,Y"),
         [](FakeMainView& e) {
             // An unprotected validation from an older save is loaded as written.
             e.serverNameText = "host";
             e.serverPortText = "14580";
         }},
        {"a damaged protected validation", Line(v.substr(0, v.size() - 4), ",host,14580,Y,N,Y"),
         [](FakeMainView& e) {
             // A protected validation cut short of its last four characters loads as empty, and
             // the fields after it still load.
             e.validationText = "";
             e.serverNameText = "host";
             e.serverPortText = "14580";
         }},
        // An older file may hold control characters a box never takes; a CR would end the line.
        {"control characters inside the typed texts",
         "/wx/\treport.txt,51,30,12.5,7,45,45.25,0,1,CW\x01"
         "1234," +
             v +
             ",15,ho\nst,145\x7f"
             "80,Y,N,Y",
         [](FakeMainView& e) {
             // Tab, 0x01, LF and 0x7f are dropped from the typed texts: "ho\nst" loads as host and
             // "145\x7f80" as 14580; only a CR ends the line.
             e.serverNameText = "host";
             e.serverPortText = "14580";
         }},
        {"only 999 characters are kept after a field", Line(v, "," + longHost + ",14580,Y,N,Y"),
         [](FakeMainView& e) {
             // With a 1000-character server name, neither server text loads and all three flags
             // come out off.
             e.autoServerChecked = false;
             e.minimizedChecked = false;
             e.autoStartChecked = false;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFallback(c.line);
        FakeMainView view = freshView();
        EXPECT_EQ(loadFile(view), "");
        // A load from the file always leaves the key marked unwritable and Save disabled.
        EXPECT_FALSE(state_.registryWritable);
        EXPECT_FALSE(view.saveEnabled);
        FakeMainView expected = throughInterval();
        c.expect(expected);
        EXPECT_EQ(Fields(view), Fields(expected));
    }
}

TEST_F(SettingsFileTest, SaveThenLoadFromTheFileRestoresEveryField) {
    struct Case {
        const char* name;
        std::function<void(FakeMainView&)> change;
    } cases[] = {
        {"with a station", [](FakeMainView&) {}},
        {"without a station", [](FakeMainView& v) { v.stationSelected = -1; }},
        {"a station holding commas, texts with blanks around them",
         [](FakeMainView& v) {
             v.selectStation("Rainwise WT-2000, WS-2000");
             v.serverNameText = " host ";
             v.validationText = " 24680 ";
             v.autoStartChecked = true;
         }},
        {"seconds needing all their decimals",
         [](FakeMainView& v) {
             // Both values need all three decimals to survive the file unchanged.
             v.lat.secondsText = "0.001";
             v.lon.secondsText = "59.999";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the state folder makes each case start with no key and no fallback file.
        std::filesystem::remove_all(paths_.stateFolder);
        FakeMainView saved = filledView();
        c.change(saved);
        ASSERT_EQ(save(saved), "");

        FakeMainView loaded = freshView();
        EXPECT_EQ(loadFile(loaded), "");
        FakeMainView expected = saved;  // the file holds the trimmed texts
        expected.serverNameText = platform::Trim(saved.serverNameText);
        expected.validationText = platform::Trim(saved.validationText);
        EXPECT_EQ(Fields(loaded), Fields(expected));
    }
}

TEST_F(SettingsFileTest, NoFileAndAnUnwritableKey) {
    FakeMainView view = freshView();
    try {
        makeKeyUnwritable();
        auto store = storeFor(view);
        store->probe();
        store->load();
        ADD_FAILURE() << "loaded without a file";
    } catch (const platform::FileError& e) {
        // With no file to fall back on, the load throws the platform's not-found text, leaves the
        // window untouched and asks for no restart.
        EXPECT_STREQ(e.what(), "File not found");
    }
    EXPECT_FALSE(view.saveEnabled);
    EXPECT_EQ(Fields(view), Fields(freshView()));
    EXPECT_EQ(restarts_, 0);
}

TEST_F(SettingsFileTest, AUserWhoCannotWriteTheStoreLoadsTheFileTheAdministratorSaved) {
    FakeMainView saved = filledView();
    saved.autoStartChecked = true;
    ASSERT_EQ(save(saved), "");
    // Readable by every user, writable by its owner only (0444: also for a non-root test run).
    ASSERT_EQ(::chmod(paths_.storeFile().c_str(), 0444), 0);
    const std::string storeBefore = testsupport::ReadWholeFile(paths_.storeFile());

    const auto result = testsupport::RunUnprivileged([&] {
        FakeMainView view = freshView();
        auto store = storeFor(view);
        store->probe();
        store->load();
        // The store is read-only for this user, so the last packet is kept in memory and read back
        // from there, while the store file keeps its bytes.
        store->lastPacket().write("CW1234>APRS:packet\r\n");
        return Fields(view) + "|save " + (view.saveEnabled ? "on" : "off") + "|memory " +
               state_.lastSentPacketInMemory + "|read " + store->lastPacket().read();
    });
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, Fields(saved) +
                                 "|save off|memory CW1234>APRS:packet\r\n|read "
                                 "CW1234>APRS:packet\r\n");
    EXPECT_EQ(testsupport::ReadWholeFile(paths_.storeFile()), storeBefore);
}

}  // namespace
}  // namespace settingstest
