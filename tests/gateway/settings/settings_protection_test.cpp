// The validation's protected form, the last delivered packet, and where the settings live.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "settings_fixture.h"
#include "store_database.h"
#include "tests/support/scoped_environment.h"

namespace settingstest {
namespace {

namespace names = zephrix::names;

// Adds a search of every file under the test's temporary folder, whatever its format, so a test
// can show that a secret is stored nowhere in clear.
class SettingsProtectionTest : public SettingsFixture {
protected:
    /// Every file below the test's folder that holds `text`.
    std::vector<std::string> filesHolding(const std::string& text) const {
        std::vector<std::string> found;
        // Returns paths rather than a count, so a failing expectation names each file that still
        // holds the text.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp_.path())) {
            if (entry.is_regular_file() &&
                testsupport::ReadWholeFile(entry.path()).find(text) != std::string::npos) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
};

TEST_F(SettingsProtectionTest, ThePasscodeIsInNoFileAfterASave) {
    FakeMainView view = filledView();
    view.autoStartChecked = true;
    ASSERT_EQ(save(view), "");
    ASSERT_TRUE(std::filesystem::exists(paths_.storeFile()));
    ASSERT_TRUE(autostartOn());
    EXPECT_EQ(filesHolding(kPasscode), std::vector<std::string>{});
    // Yet both stores give it back.
    FakeMainView fromKey = freshView();
    EXPECT_EQ(startUp(fromKey), "");
    EXPECT_EQ(fromKey.validationText, kPasscode);
    FakeMainView fromFile = freshView();
    // With the key unwritable, start-up reads the fallback file instead, so this view shows that
    // the file's protected form opens too.
    makeKeyUnwritable();
    EXPECT_EQ(startUp(fromFile), "");
    EXPECT_EQ(fromFile.validationText, kPasscode);
}

TEST_F(SettingsProtectionTest, APlainOlderValueLoadsAndIsReplacedAtTheNextSave) {
    // An older save: the passcode in clear in both stores.
    FakeMainView older = filledView();
    ASSERT_EQ(save(older), "");
    key().writeString(names::kValidation, kPasscode);
    const std::string file = fallback();
    // Cuts out the field between "CW1234," and ",15,". The start is the position after the seven
    // characters of "CW1234,", and the length runs up to the next field.
    const std::string protectedForm =
        file.substr(file.find("CW1234,") + 7, file.find(",15,") - file.find("CW1234,") - 7);
    // Puts the clear passcode in place of the protected form and keeps every other field as
    // written.
    writeFallback(file.substr(0, file.find(protectedForm)) + kPasscode +
                  file.substr(file.find(protectedForm) + protectedForm.size()));
    // Two files now hold the clear passcode: the key's database and the fallback file.
    ASSERT_EQ(filesHolding(kPasscode).size(), 2u);

    FakeMainView view = freshView();
    EXPECT_EQ(startUp(view), "");
    EXPECT_EQ(view.validationText, kPasscode);
    ASSERT_EQ(save(view), "");
    // The next save rewrites both stores, so the clear value is gone and the key holds a form that
    // isProtected recognizes.
    EXPECT_EQ(filesHolding(kPasscode), std::vector<std::string>{});
    EXPECT_TRUE(platform::CredentialProtector::isProtected(key().readString(names::kValidation)));
}

TEST_F(SettingsProtectionTest, AProtectedValueThatCannotBeOpenedLoadsEmpty) {
    FakeMainView view = filledView();
    ASSERT_EQ(save(view), "");
    // Another machine's key: the stored forms no longer open.
    std::filesystem::remove(paths_.validationKeyFile());
    // With the key file gone, protecting any text creates a fresh key, and the values saved under
    // the old key no longer open.
    protect("anything");  // makes a new key
    FakeMainView fromKey = freshView();
    EXPECT_EQ(startUp(fromKey), "");
    // A value that cannot be opened loads as empty, and start-up still returns no message.
    EXPECT_EQ(fromKey.validationText, "");
    FakeMainView fromFile = freshView();
    makeKeyUnwritable();
    EXPECT_EQ(startUp(fromFile), "");
    EXPECT_EQ(fromFile.validationText, "");
    // The fields after the validation still load, so an unopenable value costs only that one
    // field.
    EXPECT_EQ(fromFile.callsignText, "CW1234");  // the fields after it still load
    EXPECT_EQ(fromFile.serverNameText, "cwop.example.net");
}

TEST_F(SettingsProtectionTest, TheValidationKeyIsMadeByTheFirstSaveForEveryLocalUser) {
    EXPECT_FALSE(std::filesystem::exists(paths_.validationKeyFile()));
    FakeMainView view = filledView();
    ASSERT_EQ(save(view), "");
    const auto perms = std::filesystem::status(paths_.validationKeyFile()).permissions();
    // Exactly 0644 (owner read-write, group and others read-only), so that other local users can
    // open the protected value.
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    const std::string keyBefore = testsupport::ReadWholeFile(paths_.validationKeyFile());
    ASSERT_EQ(save(view), "");
    // A second save reuses the existing key byte for byte. A new key would leave the values
    // protected earlier unopenable.
    EXPECT_EQ(testsupport::ReadWholeFile(paths_.validationKeyFile()), keyBefore);
}

TEST_F(SettingsProtectionTest, LastSentPacketLivesInTheKeyWhileItCanBeWritten) {
    const std::string packet =
        "CW1234>APRS,TCPXX*:@171200z5130.21N/00745.75W_c000s000g000t050v\r\n";
    FakeMainView view = freshView();
    auto store = storeFor(view);
    store->probe();
    EXPECT_EQ(store->lastPacket().read(), "");
    store->lastPacket().write(packet);
    // While the key can be written, the packet goes only to the key and the in-memory copy stays
    // empty.
    EXPECT_EQ(state_.lastSentPacketInMemory, "");
    EXPECT_EQ(key().readString(names::kAprsPacket), packet);

    // A later run reads it back.
    zephrix::RuntimeState nextRun;
    FakeMainView nextView = freshView();
    // A separate RuntimeState and store stand for a later run, so the packet can only come back
    // from the key.
    zephrix::SettingsStore next(nextRun, nextView, paths_, [] {});
    next.probe();
    EXPECT_EQ(next.lastPacket().read(), packet);

    // A value of the wrong type reads as no packet.
    key().writeInteger(names::kAprsPacket, 1);
    // The string read meets an integer and gives an empty packet instead of raising.
    EXPECT_EQ(next.lastPacket().read(), "");

    // A store that stops opening after the probe: reading gives nothing, writing raises.
    makeKeyUnwritable();
    // The choice made at probe still holds: the store keeps using the key, so the read gives
    // nothing and the write raises instead of falling back to memory.
    EXPECT_EQ(next.lastPacket().read(), "");
    try {
        next.lastPacket().write(packet);
        ADD_FAILURE() << "written";
    } catch (const platform::AppError& e) {
        EXPECT_STREQ(e.what(), "Error: Value not Created");
    }
    EXPECT_EQ(nextRun.lastSentPacketInMemory, "");
}

TEST_F(SettingsProtectionTest, LastSentPacketLivesInMemoryWhenTheKeyCannotBeWritten) {
    // Because the key is already unwritable when probe runs, writes go to the runtime state's
    // in-memory copy and reads come from it.
    makeKeyUnwritable();
    FakeMainView view = freshView();
    auto store = storeFor(view);
    store->probe();
    EXPECT_EQ(store->lastPacket().read(), "");
    store->lastPacket().write("packet\r\n");
    EXPECT_EQ(state_.lastSentPacketInMemory, "packet\r\n");
    EXPECT_EQ(store->lastPacket().read(), "packet\r\n");
    // A folder stands where the store file should be, and that keeps the key from opening.
    EXPECT_TRUE(std::filesystem::is_directory(paths_.storeFile()));
}

using testsupport::ScopedEnvironment;

TEST(SettingsPathsTest, OnlyTheExplicitOverrideMovesThePlacesFixedAtBuildTime) {
    using zephrix::SettingsPaths;
    // Only absolute paths count, and trailing slashes are dropped except on the root: null, empty
    // and relative values give an empty folder, and "/srv/state//" gives "/srv/state".
    const struct {
        const char* value;
        const char* folder;
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"relative/state", ""},
        {"/", "/"},
        {"/srv/state", "/srv/state"},
        {"/srv/state//", "/srv/state"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsPaths::OverrideFolder(c.value), c.folder)
            << (c.value ? c.value : "(unset)");
    }

    // A desktop that puts the user's own folder first changes nothing, nor does sudo's empty
    // environment.
    for (const char* xdg :
         {"/home/ann/.config/kdedefaults:/etc/xdg", static_cast<const char*>(nullptr)}) {
        // Whether the XDG list is set or removed, and with no state override, every path comes
        // from GATEWAY_STATE_DIR and GATEWAY_AUTOSTART_DIR as fixed at build time.
        ScopedEnvironment dirs("XDG_CONFIG_DIRS", xdg);
        ScopedEnvironment state("ZEPHRIX_STATE_DIR", nullptr);
        const SettingsPaths paths = SettingsPaths::ForThisProgram();
        EXPECT_EQ(paths.storeFile(), GATEWAY_STATE_DIR "/registry.db");
        EXPECT_EQ(paths.validationKeyFile(), GATEWAY_STATE_DIR "/validation.key");
        EXPECT_EQ(paths.fallbackFile(), GATEWAY_STATE_DIR "/aprsconfig.txt");
        EXPECT_EQ(paths.autostartFile(), GATEWAY_AUTOSTART_DIR "/zephrix.desktop");
        EXPECT_EQ(paths.programPath, platform::ProgramPath());
    }

    ScopedEnvironment state("ZEPHRIX_STATE_DIR", "/srv/weather/state/");
    const SettingsPaths paths = SettingsPaths::ForThisProgram();
    EXPECT_EQ(paths.storeFile(), "/srv/weather/state/registry.db");
    EXPECT_EQ(paths.validationKeyFile(), "/srv/weather/state/validation.key");
    EXPECT_EQ(paths.fallbackFile(), "/srv/weather/state/aprsconfig.txt");
    // The override's trailing slash is dropped, and even the autostart entry moves, into an
    // autostart subfolder of the override; the program path stays the same.
    EXPECT_EQ(paths.autostartFile(), "/srv/weather/state/autostart/zephrix.desktop");
    EXPECT_EQ(paths.programPath, platform::ProgramPath());
}

}  // namespace
}  // namespace settingstest
