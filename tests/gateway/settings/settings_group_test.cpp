// The installed state folder belongs to a group: its members save the settings and switch the
// system's autostart entry without root; every other user reads what they saved.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "settings_fixture.h"
#include "tests/support/child_process.h"

namespace settingstest {
namespace {

// Numeric ids only: nothing is added to the system's user and group lists.
constexpr gid_t kGroup = 47011;
constexpr uid_t kFirstMember = 47012;
constexpr uid_t kSecondMember = 47013;
constexpr uid_t kOtherUser = 47014;

/// In a child: become `uid`, in the group or not, with the common umask that keeps new files
/// writable by their maker alone.
std::function<std::string()> Become(uid_t uid, bool member) {
    return [=]() -> std::string {
        const gid_t groups[] = {kGroup};
        if (::setgroups(member ? 1 : 0, groups) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
            return "cannot become " + std::to_string(uid) + ": " + std::strerror(errno);
        }
        ::umask(022);
        return {};
    };
}

struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

class SettingsGroupTest : public SettingsFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "acting as several users needs root";
        }
        // As the package lays it out: the state folder the group's, with the set-group-ID bit;
        // the autostart folder root's alone, holding the group's entry, switched off.
        paths_.autostartFolder = tmp_ / "etc-xdg-autostart";
        for (const std::string& folder : {paths_.stateFolder, paths_.autostartFolder}) {
            std::filesystem::create_directories(folder);
        }
        ASSERT_EQ(::chown(paths_.stateFolder.c_str(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(paths_.stateFolder.c_str(), 02775), 0);
        testsupport::WriteWholeFile(paths_.autostartFile(),
                                    zephrix::AutostartEntry::Text(paths_.programPath, false));
        ASSERT_EQ(::chown(paths_.autostartFile().c_str(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(paths_.autostartFile().c_str(), 0664), 0);
    }

    testsupport::ChildResult saveAs(uid_t uid, bool member, const std::string& callsign,
                                    bool autostart) {
        return testsupport::RunInChild(Become(uid, member), [&] {
            FakeMainView view = filledView();
            view.callsignText = callsign;
            view.autoStartChecked = autostart;
            return save(view);
        });
    }
};

TEST_F(SettingsGroupTest, MembersSaveAndSwitchAutostartOthersReadTheirSettings) {
    auto result = saveAs(kFirstMember, true, "N0CALL", true);
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(autostartOn());
    // What the first member made stays the group's to write.
    for (const std::string& file : {paths_.storeFile(), paths_.fallbackFile()}) {
        const struct stat st = Stat(file);
        EXPECT_EQ(st.st_gid, kGroup) << file;
        EXPECT_EQ(st.st_mode & 0777, 0664u) << file;
    }

    result = saveAs(kSecondMember, true, "N1CALL", false);
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_FALSE(autostartOn());
    const struct stat entry = Stat(paths_.autostartFile());
    EXPECT_EQ(entry.st_uid, 0u);
    EXPECT_EQ(entry.st_gid, kGroup);
    EXPECT_EQ(entry.st_mode & 0777, 0664u);

    // Anybody else: Save disabled, the members' settings from the file, nothing written.
    const std::string store = testsupport::ReadWholeFile(paths_.storeFile());
    const std::string file = fallback();
    result = testsupport::RunInChild(Become(kOtherUser, false), [&] {
        FakeMainView view = freshView();
        const std::string error = startUp(view);
        return error + "|" + view.callsignText + "|" + (view.saveEnabled ? "save" : "no save") +
               "|" + Fields(view);
    });
    ASSERT_EQ(result.code, 0) << result.output;
    FakeMainView expected = filledView();
    expected.callsignText = "N1CALL";
    EXPECT_EQ(result.output, "|N1CALL|no save|" + Fields(expected));
    EXPECT_EQ(testsupport::ReadWholeFile(paths_.storeFile()), store);
    EXPECT_EQ(fallback(), file);
}

}  // namespace
}  // namespace settingstest
