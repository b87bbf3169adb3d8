// Saves that fail part of the way: the message shown, what is left written, and the steps skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>

#include "gateway/core/addresses.h"
#include "settings_fixture.h"
#include "store_database.h"
#include "tests/support/child_process.h"

namespace settingstest {
namespace {

namespace names = zephrix::names;

class SettingsSaveFailureTest : public SettingsFixture {
protected:
    std::string caption(const std::string& callsign) const {
        return std::string(zephrix::addresses::kDataPagePrefix) + callsign;
    }
};

TEST_F(SettingsSaveFailureTest, AKeyWriteThatFailsStopsTheSaveThere) {
    FakeMainView view = filledView();
    view.autoStartChecked = true;
    ASSERT_EQ(startUp(view), "");
    StoreDatabase(paths_.storeFile())
        .exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON store_values WHEN NEW.name = 'Interval' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::string captionBefore = view.dataPageCaption;

    auto store = storeFor(view);
    try {
        store->save();
        ADD_FAILURE() << "saved";
    } catch (const platform::AppError& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'Interval'");
    }
    // What was written before stays; nothing after it is written.
    zephrix::TypedStore k = key();
    EXPECT_EQ(k.readString(names::kCallSign), "CW1234");
    EXPECT_TRUE(k.valueExists(names::kValidation));
    for (const char* name : {names::kInterval, names::kWXstation, names::kServerName,
                             names::kServerPort, names::kAutoServer, names::kMinimized}) {
        EXPECT_FALSE(k.valueExists(name)) << name;
    }
    EXPECT_EQ(view.dataPageCaption, captionBefore);
    EXPECT_FALSE(autostartOn());
    EXPECT_FALSE(std::filesystem::exists(paths_.fallbackFile()));
    EXPECT_EQ(restarts_, 0);
}

TEST_F(SettingsSaveFailureTest, AnAutostartEntryThatCannotBeMadeStopsBeforeTheFile) {
    std::filesystem::create_directories(paths_.stateFolder);
    testsupport::WriteWholeFile(paths_.autostartFolder, "a file, not a folder");
    FakeMainView view = filledView();
    view.autoStartChecked = true;
    EXPECT_EQ(save(view), "Invalid filename");
    EXPECT_TRUE(key().readBool(names::kMinimized));
    EXPECT_EQ(view.dataPageCaption, caption("CW1234"));
    EXPECT_FALSE(std::filesystem::exists(paths_.fallbackFile()));
    EXPECT_EQ(restarts_, 0);
}

TEST_F(SettingsSaveFailureTest, ADeviceInPlaceOfTheFileIsRefusedBeforeTheFirstField) {
    std::filesystem::create_symlink("/dev/full", paths_.fallbackFile());
    FakeMainView view = filledView();
    view.autoStartChecked = true;
    EXPECT_EQ(save(view), "File access denied");
    EXPECT_TRUE(key().readBool(names::kMinimized));  // the key was written completely
    EXPECT_TRUE(autostartOn());
    EXPECT_EQ(view.dataPageCaption, caption("CW1234"));
    EXPECT_EQ(restarts_, 0);
}

TEST_F(SettingsSaveFailureTest, ADiskThatFillsUpKeepsTheOldFileWhole) {
    // A report path long enough that the first three fields fill one page of a three-page file
    // system whose other pages hold a filler and the old file: the fourth field finds the disk
    // full, and the old file is still there, whole, with nothing written beside it.
    const std::string location = "/" + std::string(4088, 'x');
    ASSERT_EQ(location.size() + 1 + 3 + 3, 4096u);
    // The file lives there through a link; the store beside it keeps the room it needs.
    const std::string folder = tmp_ / "small";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(folder + "/aprsconfig.txt", paths_.fallbackFile());
    const auto result = testsupport::RunInChild(
        [&] {
            std::string failed = testsupport::MountSmallTmpfs(folder, 12288);
            if (failed.empty()) {
                testsupport::WriteWholeFile(folder + "/filler", std::string(4096, 'f'));
                writeFallback("old,content");
                struct statvfs fs {};
                if (::statvfs(folder.c_str(), &fs) != 0 || fs.f_bavail * fs.f_frsize != 4096) {
                    failed = "the small file system does not have exactly one page left";
                }
            }
            return failed;
        },
        [&] {
            FakeMainView view = filledView();
            view.fileLocationText = location;
            const std::string message = save(view);
            std::string names;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                names += " " + entry.path().filename().string();
            }
            return message + "|" + fallback() + "|" + std::to_string(restarts_) + "|" +
                   std::to_string(std::count(names.begin(), names.end(), ' '));
        });
    if (result.code == testsupport::ChildResult::kSetupFailed) {
        GTEST_SKIP() << "no small file system here: " << result.output;
    }
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, "Disk full|old,content|0|2");
    EXPECT_EQ(key().readString(names::kFileLocation), location);
    EXPECT_TRUE(key().readBool(names::kMinimized));
}

TEST_F(SettingsSaveFailureTest, AFallbackFileThatCannotBeWrittenStopsAfterTheAutostartEntry) {
    // A folder where the file should be: nobody, root included, can write it in place or
    // replace it.
    std::filesystem::create_directories(paths_.fallbackFile());
    FakeMainView view = filledView();
    view.autoStartChecked = true;
    EXPECT_EQ(save(view), "File access denied");
    EXPECT_EQ(view.dataPageCaption, caption("CW1234"));
    EXPECT_EQ(restarts_, 0);
    EXPECT_TRUE(std::filesystem::is_directory(paths_.fallbackFile()));
    EXPECT_TRUE(key().readBool(names::kMinimized));
    EXPECT_TRUE(autostartOn());
}

}  // namespace
}  // namespace settingstest
