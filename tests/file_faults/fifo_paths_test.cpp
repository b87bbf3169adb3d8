// A FIFO without a writer at each path the two programs open. Opening one for reading the usual
// way waits for a writer for ever; every row runs in a child under a watchdog, so a regression
// fails the row instead of hanging the test program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "gateway/report/report_intake.h"
#include "platform/files.h"
#include "sender/session/report_file.h"
#include "sender/settings/settings_file.h"
#include "tests/gateway/settings/settings_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/plain_sender_view.h"

namespace {

using settingstest::FakeMainView;
using testsupport::PlainSenderView;

void MakeFifo(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (::mkfifo(path.c_str(), 0666) != 0) {
        throw std::runtime_error("mkfifo " + path);
    }
}

/// The message of what `run` raises, or "".
std::string Raised(const std::function<void()>& run) {
    try {
        run();
    } catch (const platform::AppError& e) {
        return e.what();
    }
    return {};
}

class FifoPathsTest : public settingstest::SettingsFixture {
protected:
    std::string key() const { return paths_.validationKeyFile(); }

    /// Start-up of Zephrix (probe and load): the message, Save's state and the values loaded.
    std::string zephrixStartUp() {
        FakeMainView view = freshView();
        const std::string message = startUp(view);
        return message + "|save " + (view.saveEnabled ? "on" : "off") + "|" + view.callsignText +
               "/" + view.validationText;
    }
    std::string zephrixSave() {
        FakeMainView view = filledView();
        return save(view);
    }

    std::string tolvaneLoad(const std::string& config, const std::string& keyFile) {
        PlainSenderView view;
        platform::CredentialProtector protector(
            keyFile, platform::CredentialProtector::KeyAccess::OwnerOnly);
        const std::string message =
            Raised([&] { tolvane::LoadSettings(view, protector, config, {}); });
        return message + "|" + view.text(tolvane::Edit::Server) + "/" +
               view.text(tolvane::Edit::APRSPass);
    }
    std::string tolvaneSave(const std::string& config, const std::string& keyFile) {
        PlainSenderView view;
        view.texts[tolvane::Edit::APRSPass] = "12345";
        platform::CredentialProtector protector(
            keyFile, platform::CredentialProtector::KeyAccess::OwnerOnly);
        return Raised([&] { tolvane::SaveSettings(view, protector, config); });
    }

    /// A Zephrix store holding a saved window, and the fallback file of the same save.
    void savedZephrix() {
        FakeMainView view = filledView();
        ASSERT_EQ(save(view), "");
    }
    /// A Tolvane config.txt holding "aprs.example" as server and the pass protected.
    void savedTolvane(const std::string& config, const std::string& keyFile) {
        PlainSenderView view;
        view.texts[tolvane::Edit::Server] = "aprs.example";
        view.texts[tolvane::Edit::APRSPass] = "12345";
        platform::CredentialProtector protector(
            keyFile, platform::CredentialProtector::KeyAccess::OwnerOnly);
        tolvane::SaveSettings(view, protector, config);
    }
};

TEST_F(FifoPathsTest, NoOpenWaitsAndEachPathGivesItsOutcome) {
    const std::string report = tmp_ / "vws/wxreport.txt";
    const std::string copy = tmp_ / "vws/wxreport2.txt";
    const std::string config = tmp_ / "tolvane/config.txt";
    const std::string senderKey = tmp_ / "tolvane/credentials.key";
    const std::string keyMessage = "The key file " + key() + " cannot be used (not a regular file)";
    const std::string senderKeyMessage =
        "The key file " + senderKey + " cannot be used (not a regular file)";
    const auto readReport = [&] {
        zephrix::RuntimeState state;
        const auto result = zephrix::ReadReport(state, report);
        const char* outcomes[] = {"not run", "failed", "read"};
        return std::string(outcomes[static_cast<int>(result.outcome)]) +
               (state.uploadBusy ? " busy" : " idle");
    };

    const struct {
        const char* fifoAt;
        std::function<void()> before;  // what stands there besides the FIFO
        std::function<std::string()> run;
        std::string expected;
        bool unprivileged = false;  // run as a user who may read the FIFO but not write it
    } rows[] = {
        // Zephrix: a FIFO at the report is no file, so the run does not start.
        {"report", [&] { MakeFifo(report); }, readReport, "not run idle"},
        // The copy's place: the copy fails and the run ends quietly.
        {"report copy",
         [&] {
             std::filesystem::create_directories(tmp_ / "vws");
             testsupport::WriteWholeFile(report, "line 1\r\nline 2\r\n");
             MakeFifo(copy);
         },
         readReport, "failed idle"},
        // The report itself replaced by a FIFO after the existence test: the copy refuses it.
        {"report behind the test", [&] { MakeFifo(report); },
         [&] { return Raised([&] { platform::CopyFileReplacing(report, copy); }); },
         "File access denied"},
        // The store: it cannot be opened, so the fallback file is loaded and Save stays off.
        {"store",
         [&] {
             savedZephrix();
             std::filesystem::remove(paths_.storeFile());
             MakeFifo(paths_.storeFile());
         },
         [&] { return zephrixStartUp(); }, "|save off|CW1234/Pc73519"},
        // The same for a user who may only read the machine-wide store: a reading open of a FIFO
        // waits for a writer.
        {"store, read-only for the user",
         [&] {
             savedZephrix();
             std::filesystem::remove(paths_.storeFile());
             MakeFifo(paths_.storeFile());
         },
         [&] { return zephrixStartUp(); }, "|save off|CW1234/Pc73519", true},
        // The fallback file, read when the store cannot be written.
        {"fallback file at load",
         [&] {
             makeKeyUnwritable();
             MakeFifo(paths_.fallbackFile());
         },
         [&] { return zephrixStartUp(); }, "File access denied|save off|/-1"},
        {"fallback file at save", [&] { MakeFifo(paths_.fallbackFile()); },
         [&] { return zephrixSave(); }, "File access denied"},
        // The validation key: the validation loads empty; Save names the key.
        {"validation key at load",
         [&] {
             savedZephrix();
             std::filesystem::remove(key());
             MakeFifo(key());
         },
         [&] { return zephrixStartUp(); }, "|save on|CW1234/"},
        {"validation key at save", [&] { MakeFifo(key()); }, [&] { return zephrixSave(); },
         keyMessage},
        // The autostart entry: at start-up it is no entry; Save refuses to write into it.
        {"autostart entry at start-up",
         [&] {
             savedZephrix();
             std::filesystem::remove(paths_.autostartFile());
             MakeFifo(paths_.autostartFile());
         },
         [&] {
             FakeMainView view = freshView();
             const std::string message = startUp(view);
             return message + "|autostart " + (view.autoStartChecked ? "on" : "off");
         },
         "|autostart off"},
        {"autostart entry at save",
         [&] {
             std::filesystem::create_directories(paths_.autostartFolder);
             MakeFifo(paths_.autostartFile());
         },
         [&] {
             FakeMainView view = filledView();
             view.autoStartChecked = true;
             return save(view);
         },
         "File access denied"},
        // Tolvane: the report of a send, config.txt at start-up and at close, the key.
        {"sender report", [&] { MakeFifo(report); },
         [&] { return Raised([&] { tolvane::ReadReportLines(report); }); }, "File access denied"},
        {"config.txt at load", [&] { MakeFifo(config); },
         [&] { return tolvaneLoad(config, senderKey); }, "File access denied|/"},
        {"config.txt at close", [&] { MakeFifo(config); },
         [&] { return tolvaneSave(config, senderKey); }, "File access denied"},
        {"sender key at load",
         [&] {
             savedTolvane(config, senderKey);
             std::filesystem::remove(senderKey);
             MakeFifo(senderKey);
         },
         [&] { return tolvaneLoad(config, senderKey); }, "|aprs.example/"},
        {"sender key at close", [&] { MakeFifo(senderKey); },
         [&] { return tolvaneSave(config, senderKey); }, senderKeyMessage},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fifoAt);
        // A clean slate for every row.
        for (const auto& entry : std::filesystem::directory_iterator(tmp_.path())) {
            std::filesystem::remove_all(entry.path());
        }
        for (const std::string& file : {paths_.storeFile(), paths_.fallbackFile()}) {
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        }
        std::filesystem::create_directories(tmp_ / "tolvane");
        state_ = {};
        row.before();
        const auto result = testsupport::RunWithWatchdog(
            row.run, 30,
            row.unprivileged ? testsupport::DropPrivileges : std::function<std::string()>());
        ASSERT_NE(result.code, -1) << "hung (or crashed)";
        EXPECT_EQ(result.code, 0) << result.output;
        EXPECT_EQ(result.output, row.expected);
    }
}

}  // namespace
