/*
 * Tests AutostartEntry, which writes, detects and switches off a desktop autostart file for a
 * given program path. ExecValue must quote any path so that ExecArguments, a model of how a
 * session parses an Exec value, yields exactly that path as one argument. create writes the file
 * and its folders, exists reads the Hidden and X-GNOME-Autostart-enabled keys of the Desktop Entry
 * group, and remove rewrites the file switched off rather than deleting it. Failures surface as
 * platform::FileError carrying the platform's text.
 */
#include "gateway/settings/autostart_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/errors.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::TempFolder;
using zephrix::AutostartEntry;

/// The arguments a desktop session makes of an Exec value: the string escapes are undone first,
/// then the line is split into arguments, quoted ones unescaped, and "%%" read as "%".
std::vector<std::string> ExecArguments(const std::string& value) {
    // First pass: \s, \n, \t and \r become their characters and any other escaped character is
    // kept bare; the value "/opt/a\\\\b" becomes "/opt/a\\b" here and /opt/a\b after the second
    // pass.
    std::string line;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char c = value[++i];
            line += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            line += value[i];
        }
    }
    std::vector<std::string> args;
    std::string arg;
    bool inArg = false;
    bool quoted = false;
    // Second pass: splits at unquoted spaces, with backslash escapes and %% decoding applied only
    // inside quotes.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character literally, which is how \" and \`
            // stay in the argument.
            if (c == '\\' && i + 1 < line.size()) {
                arg += line[++i];
            } else if (c == '"') {
                quoted = false;
            } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
                arg += '%';
                ++i;
            } else {
                arg += c;
            }
        } else if (c == '"') {
            // Opening a quote marks an argument as started, so an empty pair of quotes still
            // yields one empty argument.
            quoted = inArg = true;
        } else if (c == ' ') {
            // Runs of spaces between arguments push nothing, because inArg is false after the
            // first.
            if (inArg) {
                args.push_back(arg);
            }
            arg.clear();
            inArg = false;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (inArg) {
        args.push_back(arg);
    }
    return args;
}

TEST(AutostartExecValue, EveryPathIsOneQuotedArgument) {
    const struct {
        std::string path;
        std::string exec;
    } cases[] = {
        {"/usr/bin/zephrix", R"("/usr/bin/zephrix")"},
        {"/opt/weather tools/zephrix", R"("/opt/weather tools/zephrix")"},
        {"/opt/a\"b", R"("/opt/a\\"b")"},
        {"/opt/$HOME/zephrix", R"("/opt/\\$HOME/zephrix")"},
        {"/opt/a`id`", R"("/opt/a\\`id\\`")"},
        {"/opt/a\\b", R"("/opt/a\\\\b")"},
        {"/opt/100%/zephrix %f", R"("/opt/100%%/zephrix %%f")"},
        {"/opt/a;rm -rf ~|&<>*?#()", R"x("/opt/a;rm -rf ~|&<>*?#()")x"},
        {"/opt/line\nbreak\ttab", R"("/opt/line\nbreak\ttab")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AutostartEntry::ExecValue(c.path), c.exec);
        EXPECT_EQ(ExecArguments(AutostartEntry::ExecValue(c.path)),
                  std::vector<std::string>{c.path});
        // A raw LF would end the Exec key's line in the file, so line breaks must stay escaped as
        // \n.
        EXPECT_EQ(AutostartEntry::ExecValue(c.path).find('\n'), std::string::npos);
    }
}

TEST(AutostartEntryTest, CreateExistsRemove) {
    TempFolder tmp("autostart");
    const std::string path = tmp / "config/autostart/zephrix.desktop";
    AutostartEntry entry(path, "/opt/weather tools/zephrix");
    EXPECT_FALSE(entry.exists());
    EXPECT_NO_THROW(entry.remove());  // nothing there: nothing happens

    entry.create();  // makes the missing folders
    EXPECT_TRUE(entry.exists());
    const std::string text = testsupport::ReadWholeFile(path);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=\"/opt/weather tools/zephrix\"\n"), std::string::npos) << text;
    // TryExec carries the path unquoted and unescaped.
    EXPECT_NE(text.find("\nTryExec=/opt/weather tools/zephrix\n"), std::string::npos) << text;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // read by every user's session

    entry.create();  // again: replaced, not duplicated
    EXPECT_EQ(testsupport::ReadWholeFile(path), text);
    // Replacing the file leaves no .new file beside it.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    // Switched off in place, with the program still named: the group's file stays.
    entry.remove();
    EXPECT_FALSE(entry.exists());
    const std::string off = testsupport::ReadWholeFile(path);
    EXPECT_NE(off.find("\nHidden=true\n"), std::string::npos) << off;
    EXPECT_NE(off.find("\nX-GNOME-Autostart-enabled=false\n"), std::string::npos) << off;
    EXPECT_NE(off.find("\nTryExec=/opt/weather tools/zephrix\n"), std::string::npos) << off;
    entry.create();
    EXPECT_TRUE(entry.exists());
    // Switching back on restores exactly the text of the first create.
    EXPECT_EQ(testsupport::ReadWholeFile(path), text);
}

TEST(AutostartEntryTest, EitherSwitchOfTheAutostartRulesTurnsItOff) {
    TempFolder tmp("autostart");
    const std::string path = tmp / "zephrix.desktop";
    const struct {
        const char* text;
        bool on;
    } cases[] = {
        {"[Desktop Entry]\nExec=zephrix\n", true},
        {"[Desktop Entry]\nExec=zephrix\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=zephrix\nHidden=true\n", false},
        {"[Desktop Entry]\r\nHidden=true\r\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        // Keys of another group are not the entry's.
        {"[Desktop Entry]\nExec=zephrix\n[Desktop Action x]\nHidden=true\n", true},
        {"", false},
        {"Exec=zephrix\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::WriteWholeFile(path, c.text);
        // exists is true only for a file with a Desktop Entry group in which neither Hidden=true
        // nor X-GNOME-Autostart-enabled=false appears; an empty file or keys outside any group
        // read as off, and keys in another group are ignored.
        EXPECT_EQ(AutostartEntry(path, "/usr/bin/zephrix").exists(), c.on);
    }
}

TEST(AutostartEntryTest, FailuresCarryThePlatformsText) {
    TempFolder tmp("autostart");
    // A file where the autostart folder should be.
    testsupport::WriteWholeFile(tmp / "blocked", "");
    AutostartEntry blocked(tmp / "blocked/autostart/zephrix.desktop", "/usr/bin/zephrix");
    EXPECT_FALSE(blocked.exists());
    try {
        blocked.create();
        ADD_FAILURE() << "created under a file";
    } catch (const platform::FileError& e) {
        // Creating the folder path under an ordinary file reports the platform's text for an
        // invalid name.
        EXPECT_STREQ(e.what(), "Invalid filename");
    }

    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    // An entry the user may not remove, in a folder the user may not write.
    const std::string folder = tmp / "config/autostart";
    AutostartEntry entry(folder + "/zephrix.desktop", "/usr/bin/zephrix");
    entry.create();
    // The folder becomes read-only for everyone while the root-owned entry keeps mode 0644, so an
    // unprivileged user can neither rewrite the file to switch it off nor create it anew; both
    // steps must fail with the access text and the entry stay on.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const auto result = testsupport::RunUnprivileged([&] {
        std::string out;
        for (const auto& step : {std::function<void()>([&] { entry.remove(); }),
                                 std::function<void()>([&] { entry.create(); })}) {
            try {
                step();
                out += "done;";
            } catch (const platform::FileError& e) {
                out += std::string(e.what()) + ";";
            }
        }
        return out;
    });
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(result.output, "File access denied;File access denied;");
    EXPECT_TRUE(entry.exists());
}

}  // namespace
