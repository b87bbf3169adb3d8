// The write probe, loading from the settings key, and saving into it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "gateway/core/addresses.h"
#include "settings_fixture.h"
#include "store_database.h"
#include "tests/support/child_process.h"

namespace settingstest {
namespace {

namespace names = zephrix::names;
using zephrix::TypedStore;

// Adds two helpers to the fixture: seedKey writes the settings key straight through TypedStore,
// with no SettingsStore, probe, file or restart involved, and seededView is the window that key
// should load into. Most tests build their expected window by editing seededView and compare it
// with the loaded one through Fields.
class SettingsKeyTest : public SettingsFixture {
protected:
    /// A key as a save of the current layout leaves it, with a plain older validation, then
    /// changed by `tweak`.
    void seedKey(const std::function<void(TypedStore&)>& tweak = {}) {
        // Each call opens the store file under the settings key name; the values land in the
        // database at once, so a startUp that follows reads them.
        TypedStore k = key();
        k.writeString(names::kTestWrite, "test");
        k.writeString(names::kFileLocation, "/wx/report.txt");
        k.writeInteger(names::kLatDeg, 51);
        k.writeInteger(names::kLatMin, 30);
        // Seconds go in as a real here; OlderLayoutWithWholeSecondsAndHundredths overwrites LatSec
        // and LonSec with integers through tweak to get the older layout.
        k.writeReal(names::kLatSec, 12.5);
        k.writeInteger(names::kLonDeg, 7);
        k.writeInteger(names::kLonMin, 45);
        k.writeReal(names::kLonSec, 45.25);
        // LatHem 0 and LonHem 1 differ, so a load that swapped the two hemispheres would show up
        // in Fields.
        k.writeInteger(names::kLatHem, 0);
        k.writeInteger(names::kLonHem, 1);
        k.writeString(names::kCallSign, "CW1234");
        // The validation is written unprotected, and seededView expects the same passcode back, so
        // load must accept a plain value as well as a protected one.
        k.writeString(names::kValidation, kPasscode);
        k.writeInteger(names::kInterval, 15);
        k.writeString(names::kWXstation, "Dallas 1-wire");
        k.writeString(names::kServerName, "host.example");
        k.writeString(names::kServerPort, "14580");
        // No autostart value is written: autostart comes from the entry file, which this seed
        // leaves absent, so seededView expects that box off.
        k.writeBool(names::kAutoServer, false);
        k.writeBool(names::kMinimized, true);
        // tweak runs after every value is written, so it can overwrite a value with another type,
        // delete one, or add an older-layout value.
        if (tweak) {
            tweak(k);
        }
    }

    /// The window that seedKey's key loads into.
    static FakeMainView seededView() {
        // Starting from freshView keeps the station list filled, so selectStation below can find
        // the name.
        FakeMainView v = freshView();
        v.fileLocationText = "/wx/report.txt";
        // The box shows seconds with three decimals: the stored real 12.5 appears as "12.500".
        v.lat = {51, 30, "12.500", 0};
        v.lon = {7, 45, "45.250", 1};
        v.callsignText = "CW1234";
        v.validationText = kPasscode;
        v.interval = "15";
        v.selectStation("Dallas 1-wire");
        v.serverNameText = "host.example";
        v.serverPortText = "14580";
        v.autoServerChecked = false;
        v.minimizedChecked = true;
        // Off because seedKey creates no autostart entry; a fresh window starts with this box on,
        // as FirstRunCreatesTheKeyWithTheProbeOnly shows.
        v.autoStartChecked = false;
        return v;
    }
};

// On an empty state folder, the start-up probe creates the database holding only TestWrite under
// the settings key. Load then finds nothing else and ends without an error, leaving every field at
// its start value.
TEST_F(SettingsKeyTest, FirstRunCreatesTheKeyWithTheProbeOnly) {
    FakeMainView view = freshView();
    // Save starts disabled so that the test can see the probe switch it on.
    view.saveEnabled = false;
    EXPECT_EQ(startUp(view), "");
    EXPECT_TRUE(state_.registryWritable);
    EXPECT_TRUE(view.saveEnabled);
    EXPECT_EQ(Fields(view), Fields(freshView()));
    // The box keeps its start value on although no entry exists, and no click handler ran, so the
    // load changed no check box.
    EXPECT_TRUE(view.autoStartChecked);
    EXPECT_EQ(view.checkBoxClicks, 0);
    // Reads the database directly to prove that the probe created no other key and no other value.
    StoreDatabase db(paths_.storeFile());
    EXPECT_EQ(db.keys(), std::vector<std::string>{names::kSettingsKey});
    EXPECT_EQ(db.names(names::kSettingsKey), std::vector<std::string>{names::kTestWrite});
    EXPECT_EQ(key().readString(names::kTestWrite), "test");
    EXPECT_FALSE(autostartOn());
    // restarts_ counts calls of the restart callback given in storeFor; a start-up alone must not
    // make any.
    EXPECT_EQ(restarts_, 0);
}

// Each case sets permissions on the store file and its folder as root, then runs the probe as an
// ordinary user; root would pass every permission check and find the store writable in every case.
TEST_F(SettingsKeyTest, TheProbeFindsTheStoreWritableOnlyWhenAChangeCanBeCommitted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    // Each layout as an administrator leaves it, then probed by an ordinary user (root would
    // write everything).
    const std::string folder = paths_.stateFolder;
    // arrange sets up one layout; writable says whether the probe should report the store writable
    // and switch Save on.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool writable;
    } cases[] = {
        {"store and folder writable",
         [&] {
             ASSERT_EQ(::chmod(paths_.storeFile().c_str(), 0666), 0);
             ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
         },
         true},
        // The probe value itself can be rewritten unchanged without a journal; a real change
        // needs one, and the folder refuses it.
        {"writable store in a folder that is not",
         [&] {
             ASSERT_EQ(::chmod(paths_.storeFile().c_str(), 0666), 0);
             ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
         },
         false},
        {"read-only store", [&] { ASSERT_EQ(::chmod(paths_.storeFile().c_str(), 0644), 0); },
         false},
        {"no store yet, in a read-only folder",
         [&] {
             std::filesystem::remove(paths_.storeFile());
             ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
         },
         false},
        {"damaged database",
         [&] {
             // 8192 'x' bytes are not a database, so the store cannot be opened even though both
             // the file and its folder are writable.
             testsupport::WriteWholeFile(paths_.storeFile(), std::string(8192, 'x'));
             ASSERT_EQ(::chmod(paths_.storeFile().c_str(), 0666), 0);
             ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a removed folder and a freshly seeded key, so the modes set by
        // one case do not carry over to the next.
        std::filesystem::remove_all(folder);
        seedKey();  // TestWrite holds "test", as every earlier probe left it
        c.arrange();
        // Taken before the probe so that each non-writable case can prove the probe left the file
        // byte for byte unchanged.
        const std::string before = testsupport::ReadWholeFile(paths_.storeFile());
        // The probe runs as an unprivileged user; it reports its findings through the returned
        // text, which the test reads as result.output.
        const auto result = testsupport::RunUnprivileged([&] {
            FakeMainView view = freshView();
            storeFor(view)->probe();
            return std::string(state_.registryWritable ? "writable" : "not writable") +
                   (view.saveEnabled ? ", save on" : ", save off");
        });
        ASSERT_EQ(result.code, 0) << result.output;
        EXPECT_EQ(result.output, c.writable ? "writable, save on" : "not writable, save off");
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        if (c.writable) {
            // A writable store must still hold "test" after the probe has written its value.
            EXPECT_EQ(key().readString(names::kTestWrite), "test");
        } else {
            EXPECT_EQ(testsupport::ReadWholeFile(paths_.storeFile()), before);
        }
    }
}

// Each case saves a window and then starts up a new store on the same folder, comparing every
// field. The cases cover no station, autostart on, both hemispheres flipped, seconds at both ends
// of their range, and a station name whose commas must come back whole.
TEST_F(SettingsKeyTest, SaveThenLoadRestoresEveryField) {
    struct Case {
        const char* name;
        std::function<void(FakeMainView&)> change;
    } cases[] = {
        {"every setting changed", [](FakeMainView&) {}},
        {"no station, autostart on, southern and western",
         [](FakeMainView& v) {
             // -1 means no station is selected.
             v.stationSelected = -1;
             v.autoStartChecked = true;
             v.autoServerChecked = true;
             v.minimizedChecked = false;
             v.lat.hemisphere = 1;
             v.lon.hemisphere = 0;
             // 59.999 is the highest seconds value, where loading clamps 75.5, so it must
             // round-trip unchanged.
             v.lat.secondsText = "59.999";
             v.lon.secondsText = "0.000";
         }},
        {"a station whose name holds commas",
         [](FakeMainView& v) { v.selectStation("WMR-968, WMR-918H, WMR-918N, WMR-928"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the folder makes each save the first one, probed on an empty store.
        std::filesystem::remove_all(paths_.stateFolder);
        restarts_ = 0;
        FakeMainView saved = filledView();
        c.change(saved);
        ASSERT_EQ(save(saved), "");
        // Each successful save calls the restart callback once.
        EXPECT_EQ(restarts_, 1);
        EXPECT_EQ(fileAtRestart_, fallback());  // the schedule restarts after the file is complete
        // The data page caption becomes kDataPagePrefix followed by the callsign.
        EXPECT_EQ(saved.dataPageCaption,
                  std::string(zephrix::addresses::kDataPagePrefix) + "CW1234");
        // Save makes the autostart entry match the box, on or off.
        EXPECT_EQ(autostartOn(), saved.autoStartChecked);

        FakeMainView loaded = freshView();
        EXPECT_EQ(startUp(loaded), "");
        EXPECT_EQ(Fields(loaded), Fields(saved));
    }
}

// The key keeps the texts as typed, but the fallback file gets them trimmed. An interval holding
// no number, such as "abc", is saved as 10, the box's minimum.
TEST_F(SettingsKeyTest, SaveWritesTheValuesWithTheirTypes) {
    FakeMainView view = filledView();
    view.fileLocationText = "  /wx/report.txt ";
    view.callsignText = " CW1234 ";
    view.serverNameText = " host ";
    view.interval = "abc";  // no number: the box's minimum
    ASSERT_EQ(save(view), "");
    TypedStore k = key();
    // Texts as typed in the key, trimmed in the file; the caption from the untrimmed callsign.
    EXPECT_EQ(k.readString(names::kFileLocation), "  /wx/report.txt ");
    EXPECT_EQ(k.readString(names::kCallSign), " CW1234 ");
    EXPECT_EQ(k.readString(names::kServerName), " host ");
    EXPECT_EQ(view.dataPageCaption, std::string(zephrix::addresses::kDataPagePrefix) + " CW1234 ");
    // rfind at position 0 checks for a prefix: the file line starts with the trimmed location,
    // then degrees, minutes and the seconds as typed.
    EXPECT_EQ(fallback().rfind("/wx/report.txt,51,30,12.345,", 0), 0u) << fallback();
    EXPECT_NE(fallback().find(",CW1234,"), std::string::npos) << fallback();
    EXPECT_NE(fallback().find(",host,"), std::string::npos) << fallback();
    EXPECT_EQ(k.readInteger(names::kLatDeg), 51);
    // Seconds are stored as reals parsed from the box text, so "12.345" reads back as 12.345.
    EXPECT_EQ(k.readReal(names::kLatSec), 12.345);
    EXPECT_EQ(k.readReal(names::kLonSec), 45.25);
    EXPECT_EQ(k.readInteger(names::kLatHem), 1);
    // "abc" yields no number, so the interval takes the box minimum 10; loading raises a stored 5
    // to 10 the same way.
    EXPECT_EQ(k.readInteger(names::kInterval), 10);
    EXPECT_EQ(k.readString(names::kWXstation), "Davis Vantage Pro");
    EXPECT_FALSE(k.readBool(names::kAutoServer));
    // Minimized reads back as the integer 1, while AutoServer is checked as a bool.
    EXPECT_EQ(k.readInteger(names::kMinimized), 1);
    // The validation must come back in protected form, not as the passcode typed in the window.
    EXPECT_TRUE(platform::CredentialProtector::isProtected(k.readString(names::kValidation)));
}

// In the older layout, LatSec and LonSec hold whole seconds as integers and LatSec2 and LonSec2
// hold hundredths; load joins them. For example, 12 and 34 give "12.340", and 12 with no LatSec2
// gives "12.000".
TEST_F(SettingsKeyTest, OlderLayoutWithWholeSecondsAndHundredths) {
    struct Case {
        const char* name;
        bool withHundredths;
        const char* latSeconds;
    } cases[] = {
        {"LatSec 12 and LatSec2 34", true, "12.340"},
        {"LatSec 12 without LatSec2", false, "12.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(paths_.stateFolder);
        seedKey([&](TypedStore& k) {
            k.writeInteger(names::kLatSec, 12);
            // LonSec 45 with LonSec2 25 gives 45.25, equal to seedKey's real, so only the latitude
            // seconds differ from seededView.
            k.writeInteger(names::kLonSec, 45);
            k.writeInteger(names::kLonSec2, 25);
            if (c.withHundredths) {
                k.writeInteger(names::kLatSec2, 34);
            }
        });
        FakeMainView view = freshView();
        EXPECT_EQ(startUp(view), "");
        FakeMainView expected = seededView();
        expected.lat.secondsText = c.latSeconds;
        EXPECT_EQ(Fields(view), Fields(expected));

        // The next save stores the seconds as reals and leaves the hundredths where they were.
        ASSERT_EQ(save(view), "");
        // After the save, LatSec holds the joined real, 12.34 or 12.0. LatSec2 is left as it was,
        // present only if it was seeded.
        EXPECT_EQ(key().readReal(names::kLatSec), c.withHundredths ? 12.34 : 12.0);
        EXPECT_EQ(key().readReal(names::kLonSec), 45.25);
        EXPECT_EQ(key().valueExists(names::kLatSec2), c.withHundredths);
        // LonSec2 keeps its 25 beside the new real LonSec, because the save does not touch the
        // hundredths values.
        EXPECT_EQ(key().readInteger(names::kLonSec2), 25);
    }
}

// Minimized, the server name and port, AutoServer and the station are optional. Whether missing or
// of the wrong type, each loads its start value, and the load goes on without an error.
TEST_F(SettingsKeyTest, MissingOptionalValuesAndCaughtErrorsLoadDefaults) {
    struct Case {
        const char* name;
        std::function<void(TypedStore&)> tweak;
    } cases[] = {
        {"values missing",
         [](TypedStore& k) {
             for (const char* name : {names::kMinimized, names::kServerName, names::kServerPort,
                                      names::kAutoServer, names::kWXstation}) {
                 k.deleteValue(name);
             }
         }},
        {"values of the wrong type",
         [](TypedStore& k) {
             k.writeString(names::kMinimized, "yes");
             // Each value gets a type other than the one seedKey gave it: text where a bool was,
             // an integer where text was, and so on.
             k.writeInteger(names::kServerName, 1);
             k.writeReal(names::kServerPort, 14580);
             k.writeString(names::kAutoServer, "no");
             k.writeInteger(names::kWXstation, 31);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(paths_.stateFolder);
        seedKey(c.tweak);
        FakeMainView view = freshView();
        EXPECT_EQ(startUp(view), "");
        FakeMainView expected = seededView();
        // Only the five optional settings drop to their start values; everything else comes from
        // the seed.
        expected.minimizedChecked = false;
        expected.serverNameText = "";
        expected.serverPortText = "";
        expected.autoServerChecked = true;
        expected.stationSelected = -1;
        EXPECT_EQ(Fields(view), Fields(expected));
    }
}

// Loaded numbers are clamped to the box ranges, and a station is selected only when its name
// matches exactly, case included.
TEST_F(SettingsKeyTest, LoadedValuesAreClampedAndStationsMatchedExactly) {
    // tweak overwrites one value and expect edits seededView. For example, interval 5 becomes 10,
    // 1500 becomes 999, LatDeg 200 becomes 180 and LatSec 75.5 becomes 59.999. A longer station
    // name, or one in another case, selects no station.
    struct Case {
        const char* name;
        std::function<void(TypedStore&)> tweak;
        std::function<void(FakeMainView&)> expect;
    } cases[] = {
        {"Interval 5", [](TypedStore& k) { k.writeInteger(names::kInterval, 5); },
         [](FakeMainView& v) { v.interval = "10"; }},
        {"Interval 1500", [](TypedStore& k) { k.writeInteger(names::kInterval, 1500); },
         [](FakeMainView& v) { v.interval = "999"; }},
        {"LatDeg 200", [](TypedStore& k) { k.writeInteger(names::kLatDeg, 200); },
         [](FakeMainView& v) { v.lat.degrees = 180; }},
        {"LatSec 75.5", [](TypedStore& k) { k.writeReal(names::kLatSec, 75.5); },
         [](FakeMainView& v) { v.lat.secondsText = "59.999"; }},
        {"a station not in the list",
         [](TypedStore& k) { k.writeString(names::kWXstation, "Davis Vantage Pro 2"); },
         [](FakeMainView& v) { v.stationSelected = -1; }},
        {"a station in another case",
         [](TypedStore& k) { k.writeString(names::kWXstation, "dallas 1-wire"); },
         [](FakeMainView& v) { v.stationSelected = -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(paths_.stateFolder);
        seedKey(c.tweak);
        FakeMainView view = freshView();
        EXPECT_EQ(startUp(view), "");
        FakeMainView expected = seededView();
        c.expect(expected);
        EXPECT_EQ(Fields(view), Fields(expected));
    }
}

// Load reads the values in a fixed order. The first required value that is missing or of the wrong
// type ends it with that message. Settings read before the failure keep their loaded values and
// later ones keep their start values; each unreached lambda rebuilds that window from the seeded
// one.
TEST_F(SettingsKeyTest, ErrorsThatEndTheLoadKeepWhatWasLoadedBefore) {
    struct Case {
        const char* name;
        std::function<void(TypedStore&)> tweak;
        const char* message;
        /// The loaded window, from the seeded one: the settings the load did not reach.
        std::function<void(FakeMainView&)> unreached;
    } cases[] = {
        {"FileLocation not text", [](TypedStore& k) { k.writeInteger(names::kFileLocation, 1); },
         "Invalid data type for 'FileLocation'",
         [](FakeMainView& v) {
             // Minimized is read before FileLocation, so only the minimized box keeps its loaded
             // value when FileLocation fails.
             const bool minimized = v.minimizedChecked;
             v = freshView();
             v.minimizedChecked = minimized;
         }},
        {"LatDeg not an integer", [](TypedStore& k) { k.writeString(names::kLatDeg, "51"); },
         "Invalid data type for 'LatDeg'",
         [](FakeMainView& v) {
             // Minimized and the file location were loaded before LatDeg failed; everything else
             // keeps its start value.
             FakeMainView f = freshView();
             f.minimizedChecked = v.minimizedChecked;
             f.fileLocationText = v.fileLocationText;
             v = f;
         }},
        {"LatSec in no layout", [](TypedStore& k) { k.deleteValue(names::kLatSec); },
         "Failed to get data for 'LatSec'",
         [](FakeMainView& v) {
             // LatDeg and LatMin were loaded before LatSec failed, but the latitude hemisphere was
             // not.
             FakeMainView f = freshView();
             f.minimizedChecked = v.minimizedChecked;
             f.fileLocationText = v.fileLocationText;
             f.lat.degrees = v.lat.degrees;
             f.lat.minutes = v.lat.minutes;
             v = f;
         }},
        {"LonMin missing", [](TypedStore& k) { k.deleteValue(names::kLonMin); },
         "Failed to get data for 'LonMin'",
         [](FakeMainView& v) {
             FakeMainView f = freshView();
             f.minimizedChecked = v.minimizedChecked;
             f.fileLocationText = v.fileLocationText;
             f.lat = v.lat;
             f.lon.degrees = v.lon.degrees;
             v = f;
         }},
        {"LonHem missing", [](TypedStore& k) { k.deleteValue(names::kLonHem); },
         "Failed to get data for 'LonHem'",
         [](FakeMainView& v) {
             FakeMainView f = freshView();
             f.minimizedChecked = v.minimizedChecked;
             f.fileLocationText = v.fileLocationText;
             f.lat = v.lat;
             f.lon = v.lon;
             // Every part of the longitude but the hemisphere was loaded; the hemisphere is back
             // to 0 instead of the seeded 1.
             f.lon.hemisphere = 0;
             v = f;
         }},
        {"CallSign not text", [](TypedStore& k) { k.writeInteger(names::kCallSign, 1234); },
         "Invalid data type for 'CallSign'",
         [](FakeMainView& v) {
             // Everything from CallSign on keeps its start value: an empty callsign, validation
             // "-1", interval 10, no station, a blank server, and the server and autostart boxes
             // on. The autostart box was therefore not reached either.
             v.callsignText = "";
             v.validationText = "-1";
             v.interval = "10";
             v.stationSelected = -1;
             v.serverNameText = v.serverPortText = "";
             v.autoServerChecked = v.autoStartChecked = true;
         }},
        {"Validation not text", [](TypedStore& k) { k.writeInteger(names::kValidation, 12345); },
         "Invalid data type for 'Validation'",
         [](FakeMainView& v) {
             // The callsign was loaded; everything after it is the same as in the CallSign case.
             v.validationText = "-1";
             v.interval = "10";
             v.stationSelected = -1;
             v.serverNameText = v.serverPortText = "";
             v.autoServerChecked = v.autoStartChecked = true;
         }},
        {"Interval missing", [](TypedStore& k) { k.deleteValue(names::kInterval); },
         "Failed to get data for 'Interval'",
         [](FakeMainView& v) {
             v.interval = "10";
             v.stationSelected = -1;
             v.serverNameText = v.serverPortText = "";
             v.autoServerChecked = v.autoStartChecked = true;
         }},
        {"older LatSec whole seconds not an integer",
         [](TypedStore& k) { k.writeString(names::kLatSec, "12"); },
         "Invalid data type for 'LatSec'",
         [](FakeMainView& v) {
             // An older-layout LatSec must be an integer; text fails at the same point as a
             // missing LatSec does.
             FakeMainView f = freshView();
             f.minimizedChecked = v.minimizedChecked;
             f.fileLocationText = v.fileLocationText;
             f.lat.degrees = v.lat.degrees;
             f.lat.minutes = v.lat.minutes;
             v = f;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(paths_.stateFolder);
        seedKey(c.tweak);
        FakeMainView view = freshView();
        EXPECT_EQ(startUp(view), c.message);
        FakeMainView expected = seededView();
        c.unreached(expected);
        EXPECT_EQ(Fields(view), Fields(expected));
    }
}

// Each box that loading changes runs its click handler once, right after that box changes.
// Minimized is loaded first, then AutoServer, then autostart.
TEST_F(SettingsKeyTest, CheckBoxesChangedByLoadingRunTheirClickHandler) {
    seedKey();  // AutoServer off, Minimized on, no autostart entry: all three differ from start
    FakeMainView view = freshView();
    std::vector<std::string> seen;
    view.onCheckBoxClick = [&] {
        seen.push_back(std::string(view.autoServerChecked ? "A" : "a") +
                       (view.minimizedChecked ? "M" : "m") + (view.autoStartChecked ? "S" : "s"));
    };
    // Minimized turns on (AMS), then AutoServer turns off (aMS), then autostart turns off because
    // there is no entry (aMs).
    EXPECT_EQ(startUp(view), "");
    EXPECT_EQ(seen, (std::vector<std::string>{"AMS", "aMS", "aMs"}))
        << "each handler runs with its own box already changed, in load order";

    // Values equal to the start values change no box, so no handler runs.
    seedKey([](TypedStore& k) {
        k.writeBool(names::kAutoServer, true);
        k.writeBool(names::kMinimized, false);
    });
    // With an entry present, autostart loads on, which is its start value, so this box does not
    // change either.
    zephrix::AutostartEntry(paths_.autostartFile(), paths_.programPath).create();
    FakeMainView unchanged = freshView();
    EXPECT_EQ(startUp(unchanged), "");
    EXPECT_EQ(unchanged.checkBoxClicks, 0);
    EXPECT_TRUE(unchanged.autoStartChecked);
}

// A save with no station selected leaves the stored WXstation as it was and drops the station
// field from the file.
TEST_F(SettingsKeyTest, SavingWithoutAStationKeepsTheStoredOne) {
    FakeMainView view = filledView();
    ASSERT_EQ(save(view), "");
    view.stationSelected = -1;
    ASSERT_EQ(save(view), "");
    EXPECT_EQ(key().readString(names::kWXstation), "Davis Vantage Pro");
    // The file has no station field: seventeen fields.
    const std::string file = fallback();
    // Sixteen commas separate the seventeen fields.
    EXPECT_EQ(std::count(file.begin(), file.end(), ','), 16) << file;

    FakeMainView loaded = freshView();
    EXPECT_EQ(startUp(loaded), "");
    // Load still finds the station from the first save in the key.
    EXPECT_EQ(loaded.stationText(), "Davis Vantage Pro");
}

// Turning autostart off with no entry present is not an error. Turning it on writes an entry whose
// Exec line runs the program. Turning it off again rewrites the entry switched off instead of
// deleting it.
TEST_F(SettingsKeyTest, SaveCreatesAndRemovesTheAutostartEntry) {
    FakeMainView view = filledView();
    view.autoStartChecked = false;
    EXPECT_EQ(save(view), "");  // nothing to remove: no error
    EXPECT_FALSE(autostartOn());

    view.autoStartChecked = true;
    EXPECT_EQ(save(view), "");
    // Matching the Exec line between newlines makes a longer Exec value fail.
    EXPECT_NE(testsupport::ReadWholeFile(paths_.autostartFile())
                  .find("\nExec=" + zephrix::AutostartEntry::ExecValue(paths_.programPath) + "\n"),
              std::string::npos);

    // Switched off, not deleted: the system's entry stays for the group to switch on again.
    view.autoStartChecked = false;
    EXPECT_EQ(save(view), "");
    EXPECT_FALSE(autostartOn());
    EXPECT_EQ(testsupport::ReadWholeFile(paths_.autostartFile()),
              zephrix::AutostartEntry::Text(paths_.programPath, false));
    // Each of the three saves restarted the schedule once.
    EXPECT_EQ(restarts_, 3);
}

// Text holding a comma, which separates the file's fields, or any control character, DEL included,
// is refused with a message. Nothing else happens: the key, the file, the autostart entry, the
// caption and the restart are all left untouched.
TEST_F(SettingsKeyTest, ACommaOrAControlCharacterIsRefusedBeforeAnythingIsWritten) {
    const std::string control = " cannot contain a line break or other control character";
    struct Case {
        std::function<void(FakeMainView&)> type;
        std::string message;
    } cases[] = {
        {[](FakeMainView& v) { v.fileLocationText = "C:\\vws,data\\wxreport.txt"; },
         "The report file location cannot contain a comma"},
        {[](FakeMainView& v) { v.callsignText = "CW1,234"; },
         "The callsign cannot contain a comma"},
        {[](FakeMainView& v) { v.serverNameText = "a,b"; },
         "The server name cannot contain a comma"},
        {[](FakeMainView& v) { v.serverPortText = "14580,"; },
         "The server port cannot contain a comma"},
        // A line break would end the file's line early and split the login line and the packet.
        {[](FakeMainView& v) { v.fileLocationText = "/home/wx/report\n.txt"; },
         "The report file location" + control},
        {[](FakeMainView& v) { v.callsignText = "CW1\r\nXY"; }, "The callsign" + control},
        {[](FakeMainView& v) { v.callsignText = "CW1234\t"; }, "The callsign" + control},
        {[](FakeMainView& v) {
             // Split literals keep "\0" apart from the digits, since "\045" would be one octal
             // escape; the length 6 keeps the embedded NUL inside the string.
             v.validationText = std::string(
                 "123\0"
                 "45",
                 6);
         },
         "The validation" + control},
        {[](FakeMainView& v) { v.serverNameText = "host\x7f"; }, "The server name" + control},
        {[](FakeMainView& v) { v.serverPortText = "\r14580"; }, "The server port" + control},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        FakeMainView view = filledView();
        // Autostart is on so that a refused save which still touched the entry would be caught.
        view.autoStartChecked = true;
        c.type(view);
        EXPECT_EQ(save(view), c.message);
        // The probe ran, so TestWrite is the only value; nothing from the window reached the key.
        EXPECT_EQ(StoreDatabase(paths_.storeFile()).names(names::kSettingsKey),
                  std::vector<std::string>{names::kTestWrite});
        EXPECT_FALSE(std::filesystem::exists(paths_.fallbackFile()));
        EXPECT_FALSE(autostartOn());
        EXPECT_EQ(view.dataPageCaption, "");
        EXPECT_EQ(restarts_, 0);
    }
    // A validation holding a comma is stored protected, which holds none.
    FakeMainView view = filledView();
    // The validation is stored in protected form, which holds no comma, so a comma in it is
    // accepted.
    view.validationText = "12,345";
    EXPECT_EQ(save(view), "");
    FakeMainView loaded = freshView();
    EXPECT_EQ(startUp(loaded), "");
    EXPECT_EQ(loaded.validationText, "12,345");
}

// Stored control characters are removed on load: "CW1\r\n234" loads as "CW1234", and the protected
// "Pc73\0519\n" loads as kPasscode once unprotected. Every field therefore matches seededView.
TEST_F(SettingsKeyTest, StoredValuesHoldingControlCharactersLoadWithoutThem) {
    // Values a store took before typed text was checked: each loads as the box would take it.
    seedKey([&](TypedStore& k) {
        k.writeString(names::kFileLocation, "/wx/\rreport.txt");
        k.writeString(names::kCallSign, "CW1\r\n234");
        // Nine characters: "Pc73", NUL, "519" and a line break.
        k.writeString(names::kValidation, protect(std::string("Pc73\0"
                                                              "519\n",
                                                              9)));
        k.writeString(names::kServerName, "host\t.example");
        k.writeString(names::kServerPort, "14580\r\n");
    });
    FakeMainView view = freshView();
    EXPECT_EQ(startUp(view), "");
    FakeMainView expected = seededView();
    // The callsign loads as "CW1234", the same as seededView already holds.
    expected.callsignText = "CW1234";
    EXPECT_EQ(Fields(view), Fields(expected));
}

// The file line has no station field. Seconds are written in shortest form (12.5, 45.25), each
// hemisphere as 1 or 0, and the boxes as Y or N, with autostart last as N. The protected
// validation is matched by its form, since its exact text is not fixed.
TEST_F(SettingsKeyTest, FileFormatOfASaveWithoutStation) {
    FakeMainView view = filledView();
    view.stationSelected = -1;
    view.autoServerChecked = true;
    view.lat = {51, 30, "12.500", 1};
    ASSERT_EQ(save(view), "");
    const std::regex line(
        "/home/wx/vws data/wxreport\\.txt,51,30,12\\.5,7,45,45\\.25,1,1,CW1234,"
        "sbx1:[A-Za-z0-9_-]+,15,cwop\\.example\\.net,14580,Y,Y,N");
    EXPECT_TRUE(std::regex_match(fallback(), line)) << fallback();
}

}  // namespace
}  // namespace settingstest
