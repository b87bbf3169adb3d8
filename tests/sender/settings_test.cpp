// "config.txt": what a close writes, what a start-up loads (with the timer rule it runs on the
// way), and the two credentials, which no file holds in clear after a close.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "platform/errors.h"
#include "platform/user_config_folder.h"
#include "sender/settings/menu_folder.h"
#include "sender/settings/settings_file.h"
#include "tests/sender/controls.h"
#include "tests/sender/sender_test_support.h"
#include "tests/support/scoped_environment.h"

namespace {

using namespace sendertest;
using testsupport::ScopedEnvironment;
using tolvane::Box;
using tolvane::Edit;
using Lines = std::vector<std::string>;

// All 14 edit boxes; with the 4 boxes below they make up the 18 lines a close writes.
constexpr Edit kAllEdits[] = {Edit::Location, Edit::Min,    Edit::Lat,         Edit::Lng,
                              Edit::Comment,  Edit::Server, Edit::Port,        Edit::APRSUser,
                              Edit::APRSPass, Edit::StName, Edit::ProxyServer, Edit::ProxyPort,
                              Edit::User,     Edit::Pass};
constexpr Box kAllBoxes[] = {Box::SendEvery, Box::FileUpd, Box::Proxy, Box::Auth};

// Splits on CR LF, requiring the last line to end with one too. "a\r\nb\r\n" gives {"a", "b"} with
// from reaching 6, the size; "a\r\nb" gives {"a"} and fails the check, as 3 is not 4. An empty
// string gives no lines and passes.
Lines SplitCrLf(const std::string& bytes) {
    Lines lines;
    std::size_t from = 0;
    for (auto at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", from)) {
        lines.push_back(bytes.substr(from, at - from));
        from = at + 2;
    }
    EXPECT_EQ(from, bytes.size()) << "every line ends with CR LF";
    return lines;
}

// No SetUp: each test writes what it needs before creating a window.
class SettingsTest : public ::testing::Test {
protected:
    ScriptedClientSocket socket;  // outlives the window
    WindowHarness harness;
};

// With no config.txt the first start reports the error and shows defaults; its close writes the
// file.
TEST_F(SettingsTest, DefaultsSavedAndLoadedBack) {
    tolvane::TForm1& first = harness.create(socket);
    EXPECT_EQ(harness.errors.messages, Lines{"File not found."});  // no config.txt yet
    EXPECT_TRUE(first.close());
    const Lines lines = SplitCrLf(ReadWholeFile("config.txt"));
    ASSERT_EQ(lines.size(), 18u);
    // Numbers are 1-based file lines, so each is moved down one to index.
    for (int flagLine : {2, 4, 13, 16}) {
        EXPECT_EQ(lines[flagLine - 1], "false") << flagLine;
    }
    EXPECT_EQ(lines[0], "wxdata.txt");
    EXPECT_EQ(lines[7], "euro.aprs2.net");
    EXPECT_EQ(lines[13], "192.168.1.1");
    for (int secretLine : {11, 18}) {
        EXPECT_TRUE(platform::CredentialProtector::isProtected(lines[secretLine - 1]));
    }

    // Texts are captured before the window goes, to compare with the next start.
    std::map<Edit, std::string> texts;
    for (Edit e : kAllEdits) {
        texts[e] = first.text(e);
    }
    // The second start reads the file the close wrote and reports no error.
    harness.destroy();
    harness.errors.messages.clear();
    tolvane::TForm1& second = harness.create(socket);
    EXPECT_TRUE(harness.errors.messages.empty());
    for (Edit e : kAllEdits) {
        EXPECT_EQ(second.text(e), texts[e]) << static_cast<int>(e);
    }
    for (Box b : kAllBoxes) {
        EXPECT_FALSE(second.checked(b));
    }
}

TEST_F(SettingsTest, WhatAStartUpLoads) {
    Lines full = DefaultConfigLines();
    full[4] = "1111.11N";
    // Appends end after every line, the last included.
    const auto joined = [](const Lines& lines, const char* end) {
        std::string bytes;
        for (const auto& l : lines) {
            bytes += l + end;
        }
        return bytes;
    };
    // Ticked with minutes that are not a number.
    Lines ticked = full;
    ticked[1] = "true";
    ticked[2] = "abc";
    Lines unticked = full;
    unticked[2] = "abc";
    // Spellings other than lowercase "true".
    Lines capital = full;
    capital[1] = "True";
    capital[3] = "TRUE";
    capital[12] = "1";
    Lines extra = full;
    extra.push_back("line 19");
    Lines damaged = full;
    damaged[10] = "sbx1:";
    damaged[17] = "sbx1:AAAA";

    struct Case {
        const char* name;
        // Here nullopt means no config.txt is written.
        std::optional<std::string> file;  // nullopt: no config.txt
        Lines errors;
        std::function<void(tolvane::TForm1&, const tolvane::TolvaneApp&)> check;
    };
    const Case cases[] = {
        {"three lines: path, ticked, minutes; the rest empty",
         "a.txt\r\ntrue\r\n5\r\n",
         {},
         [](auto& w, auto& app) {
             EXPECT_EQ(w.text(Edit::Location), "a.txt");
             EXPECT_TRUE(w.checked(Box::SendEvery));
             EXPECT_TRUE(app.repeatTimer().enabled());
             EXPECT_EQ(app.repeatTimer().interval(), 5u * 60000u);
             for (Edit e : kAllEdits) {
                 if (e != Edit::Location && e != Edit::Min) {
                     EXPECT_EQ(w.text(e), "") << static_cast<int>(e);
                 }
             }
             for (Box b : {Box::FileUpd, Box::Proxy, Box::Auth}) {
                 EXPECT_FALSE(w.checked(b));
             }
         }},
        {"empty file: every text empty, every flag unticked",
         "",
         {},
         [](auto& w, auto& app) {
             for (Edit e : kAllEdits) {
                 EXPECT_EQ(w.text(e), "") << static_cast<int>(e);
             }
             for (Box b : kAllBoxes) {
                 EXPECT_FALSE(w.checked(b));
             }
             EXPECT_FALSE(app.repeatTimer().enabled());
         }},
        {"no file: the error, the defaults, no starting time",
         std::nullopt,
         {"File not found."},
         [](auto& w, auto& app) {
             EXPECT_EQ(w.text(Edit::Lat), "5524.00N");
             EXPECT_EQ(w.text(Edit::APRSPass), "-1");
             // Without a file, no report time is taken at start-up.
             EXPECT_EQ(app.lastReportWriteTime(), 0);
         }},
        {"only \"true\" ticks a box",
         joined(capital, "\r\n"),
         {},
         [](auto& w, auto&) {
             for (Box b : kAllBoxes) {
                 EXPECT_FALSE(w.checked(b));
             }
         }},
        {"bad minutes while ticked: the load stops there",
         joined(ticked, "\r\n"),
         {"'abc' is not a valid integer value."},
         [](auto& w, auto& app) {
             EXPECT_EQ(w.text(Edit::Min), "abc");
             EXPECT_EQ(w.text(Edit::Lat), "5524.00N") << "line 5 was not reached";
             EXPECT_FALSE(app.repeatTimer().enabled());
             EXPECT_EQ(app.lastReportWriteTime(), 0);
         }},
        {"bad minutes unticked: the load goes on",
         joined(unticked, "\r\n"),
         {},
         [](auto& w, auto& app) {
             EXPECT_EQ(w.text(Edit::Lat), "1111.11N");
             EXPECT_FALSE(app.repeatTimer().enabled());
             EXPECT_NE(app.lastReportWriteTime(), 0);
         }},
        {"LF line ends, a line 19 ignored",
         joined(extra, "\n"),
         {},
         [](auto& w, auto&) {
             EXPECT_EQ(w.text(Edit::Lat), "1111.11N");
             EXPECT_EQ(w.text(Edit::Pass), "password");
         }},
        {"damaged protected credentials load as empty",
         joined(damaged, "\r\n"),
         {},
         [](auto& w, auto&) {
             EXPECT_EQ(w.text(Edit::APRSPass), "");
             EXPECT_EQ(w.text(Edit::Pass), "");
             EXPECT_EQ(w.text(Edit::StName), "UUDD");
         }},
        {"older plain credentials load as they are",
         joined(full, "\r\n"),
         {},
         [](auto& w, auto&) {
             EXPECT_EQ(w.text(Edit::APRSPass), "-1");
             EXPECT_EQ(w.text(Edit::Pass), "password");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClientSocket s;
        WindowHarness h;
        WriteFile("wxdata.txt", "t\r\nW\r\n");
        if (c.file) {
            WriteFile("config.txt", *c.file);
        }
        // Creates the key folder and a key before the start, so these cases never take the keyless
        // path.
        platform::MakePrivateFolders(h.folder.file("home-config/tolvane"));
        h.protector.protect("a key exists, as after any earlier close");
        tolvane::TForm1& w = h.create(s);
        EXPECT_EQ(h.errors.messages, c.errors);
        c.check(w, w.app());
    }
}

TEST_F(SettingsTest, CredentialsAreStoredProtectedAndNeverInClear) {
    // An older file with the pass in plain text.
    Lines lines = DefaultConfigLines();
    // Plain values in the credential lines, as an older file holds them.
    lines[10] = "24680";
    lines[17] = "pr0xyPa55";
    WriteConfig(lines);
    tolvane::TForm1& w = harness.create(socket);
    EXPECT_EQ(w.text(Edit::APRSPass), "24680");
    EXPECT_EQ(w.text(Edit::Pass), "pr0xyPa55");
    ASSERT_TRUE(w.close());

    // Not in config.txt, not in the key folder, nowhere under the current folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(harness.folder.path())) {
        if (entry.is_regular_file()) {
            const std::string bytes = ReadWholeFile(entry.path().string());
            EXPECT_EQ(bytes.find("24680"), std::string::npos) << entry.path();
            EXPECT_EQ(bytes.find("pr0xyPa55"), std::string::npos) << entry.path();
        }
    }
    const Lines saved = SplitCrLf(ReadWholeFile("config.txt"));
    ASSERT_EQ(saved.size(), 18u);
    EXPECT_TRUE(platform::CredentialProtector::isProtected(saved[10]));
    EXPECT_TRUE(platform::CredentialProtector::isProtected(saved[17]));
    // The key file is readable only by its owner, and its folder is private.
    struct stat st {};
    ASSERT_EQ(::stat(harness.keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(harness.folder.file("home-config/tolvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The next start-up opens them again.
    harness.destroy();
    tolvane::TForm1& again = harness.create(socket);
    EXPECT_EQ(again.text(Edit::APRSPass), "24680");
    EXPECT_EQ(again.text(Edit::Pass), "pr0xyPa55");

    // Without the key they load as empty, never as the stored text.
    harness.destroy();
    // Removing the key leaves the stored values unreadable; they load as empty while the other
    // fields still load.
    std::filesystem::remove(harness.keyFile);
    tolvane::TForm1& keyless = harness.create(socket);
    EXPECT_EQ(keyless.text(Edit::APRSPass), "");
    EXPECT_EQ(keyless.text(Edit::Pass), "");
    EXPECT_EQ(keyless.text(Edit::APRSUser), "CALL");
}

TEST_F(SettingsTest, AKeyThatCannotBeMadeLeavesTheOldFileAndTheWindowOpen) {
    WriteConfig(DefaultConfigLines());
    const std::string before = ReadWholeFile("config.txt");
    // A file where the key's folder should be.
    WriteFile(harness.folder.file("home-config"), "not a folder");
    tolvane::TForm1& w = harness.create(socket);
    w.show();
    // The close fails, the window stays shown, one error is reported and config.txt keeps its
    // earlier bytes.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(harness.errors.messages.size(), 1u);
    EXPECT_EQ(ReadWholeFile("config.txt"), before);
}

TEST(DefaultKeyFile, InTheUsersConfigurationFolder) {
    // A trailing slash on XDG_CONFIG_HOME adds no second slash; a relative value is ignored and
    // HOME/.config is used.
    ScopedEnvironment config("XDG_CONFIG_HOME", "/home/ham/.cfg/");
    EXPECT_EQ(tolvane::DefaultKeyFile(), "/home/ham/.cfg/tolvane/credentials.key");
    config.set("relative/is/ignored");
    ScopedEnvironment home("HOME", "/home/ham");
    EXPECT_EQ(tolvane::DefaultKeyFile(), "/home/ham/.config/tolvane/credentials.key");
}

// A menu starts programs in the home folder, where another program's config.txt may lie: the
// menu entry's start keeps Tolvane's own in its folder under the user's data folder.
TEST(MenuFolder, AMenuStartNeverReadsOrWritesTheHomeFoldersConfig) {
    ScriptedClientSocket socket;  // outlives the window
    WindowHarness harness;
    const std::string home = harness.folder.file("home");
    ScopedEnvironment homeEnv("HOME", home.c_str());
    // Unset, so the default folder under HOME/.local/share is used.
    ScopedEnvironment dataEnv("XDG_DATA_HOME", nullptr);
    std::filesystem::create_directory(home);
    const std::string theirs = "[other program]\r\nserver=elsewhere.example\r\n";
    WriteFile(home + "/config.txt", theirs);
    const std::string ours = home + "/.local/share/tolvane";

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        // Starts from the home folder as a menu would, where another program's config.txt lies.
        std::filesystem::current_path(home);
        EXPECT_EQ(tolvane::EnterMenuFolder(), ours);
        EXPECT_EQ(std::filesystem::current_path().string(), ours);
        tolvane::TForm1& w = harness.create(socket);
        if (start == 0) {
            // A first start finds no settings of its own: the defaults, nothing of theirs.
            EXPECT_EQ(harness.errors.messages, Lines{"File not found."});
            EXPECT_EQ(Control<QLineEdit>(w, "EditServer")->text().toStdString(), "euro.aprs2.net");
            Control<QLineEdit>(w, "EditServer")->setText(QStringLiteral("menu.example"));
        } else {
            // Errors are not cleared between starts, so the one message is the first start's; the
            // second adds none.
            EXPECT_EQ(harness.errors.messages.size(), 1u) << "the second start loads its own";
            EXPECT_EQ(Control<QLineEdit>(w, "EditServer")->text().toStdString(), "menu.example");
        }
        ASSERT_TRUE(w.close());
        harness.destroy();
        // The other program's file keeps its bytes after each close.
        EXPECT_EQ(ReadWholeFile(home + "/config.txt"), theirs);
        // Index 7 holds the server the first start typed.
        EXPECT_EQ(SplitCrLf(ReadWholeFile(ours + "/config.txt")).at(7), "menu.example");
    }
    struct stat st {};
    ASSERT_EQ(::stat(ours.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // $XDG_DATA_HOME, when set, holds the folder; one that cannot be made is named.
    dataEnv.set(harness.folder.file("data").c_str());
    EXPECT_EQ(tolvane::MenuFolder(), harness.folder.file("data/tolvane"));
    // A file at the data folder makes the settings folder impossible; the error names that folder.
    WriteFile(harness.folder.file("data"), "a file, not a folder");
    try {
        tolvane::EnterMenuFolder();
        ADD_FAILURE() << "a folder under a file was entered";
    } catch (const platform::AppError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot use the folder " +
                                             harness.folder.file("data/tolvane") +
                                             " for the settings: Invalid filename");
    }
}

}  // namespace
