// Zephrix as a user meets it, on a real X display: Xvfb with a window manager and a tray host,
// the built program started from its own folder, clicks sent with xdotool, and a loopback
// APRS-IS sink as the server. Skips, saying why, where the X tools are not installed.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "gateway/settings/setting_names.h"
#include "gateway/settings/settings_store.h"
#include "gateway/settings/typed_store.h"
#include "tests/support/aprs_sink.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace names = zephrix::names;
using namespace std::chrono_literals;

namespace e2e = testsupport;
using testsupport::kPatience;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

bool Poll(const std::function<bool()>& done, std::chrono::milliseconds timeout = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

class ZephrixEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "trayer", "xdotool", "openbox", "xprop"}) {
            if (!e2e::OnPath(tool)) {
                GTEST_SKIP() << "End-to-end test skipped: '" << tool
                             << "' is not installed (scripts/deps.sh installs it).";
            }
        }
        folder.emplace("zephrix-e2e");
        root = folder->path();
        for (const char* dir : {"program", "state", "runtime", "home", "data"}) {
            fs::create_directories(root / dir);
        }
        chmod((root / "runtime").c_str(), 0700);
        fs::copy_file(ZEPHRIX_PROGRAM, root / "program" / "zephrix");
        std::cout << "Logs and files of this run: " << root << "\n";
        startDesktop();
    }

    void TearDown() override {
        for (auto* p : {zephrix.get(), trayer.get(), openbox.get(), xvfb.get()}) {
            if (p != nullptr) {
                p->stop();
            }
        }
        if (folder && HasFailure()) {
            folder->keep();
        }
    }

    e2e::Environment baseEnvironment() const {
        e2e::Environment env = e2e::CurrentEnvironment();
        env.erase("DBUS_SESSION_BUS_ADDRESS");  // the XEmbed tray, not a desktop's status bus
        env.erase("WAYLAND_DISPLAY");
        env["DISPLAY"] = display;
        env["HOME"] = (root / "home").string();
        env["XDG_CONFIG_HOME"] = (root / "home" / ".config").string();
        env["XDG_RUNTIME_DIR"] = (root / "runtime").string();
        return env;
    }

    e2e::Environment zephrixEnvironment() const {
        e2e::Environment env = baseEnvironment();
        env["QT_QPA_PLATFORM"] = "xcb";
        env["ZEPHRIX_STATE_DIR"] = (root / "state").string();
        // Libraries below Qt keep caches until exit; leaks of our own are the unit tests' job.
        env["ASAN_OPTIONS"] = "detect_leaks=0";
        return env;
    }

    void startDesktop() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb = std::make_unique<e2e::ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp"},
            e2e::CurrentEnvironment(), fds[1], log("xvfb"));
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
        display = ":" + number;

        // The packaged configuration, whose Alt+F4 closes the active window.
        e2e::Environment wmEnv = baseEnvironment();
        wmEnv["XDG_CONFIG_DIRS"] = "/etc/xdg";
        openbox = std::make_unique<e2e::ChildProcess>(std::vector<std::string>{"openbox"}, wmEnv,
                                                      -1, log("openbox"));
        ASSERT_TRUE(Poll([&] {
            return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                   std::string::npos;
        })) << "the window manager did not start";
        trayer = std::make_unique<e2e::ChildProcess>(
            std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                     "request", "--height", "24", "--transparent", "false"},
            baseEnvironment(), -1, log("trayer"));
        ASSERT_TRUE(Poll([&] {
            return !run({"xdotool", "search", "--class", "trayer"}).empty();
        })) << "the tray host did not start";
    }

    std::string log(const std::string& name) const { return (root / (name + ".log")).string(); }

    std::string run(const std::vector<std::string>& argv) const {
        return e2e::RunProgram(argv, baseEnvironment(), 30s).output;
    }

    std::vector<std::string> visibleZephrixWindows() const {
        std::vector<std::string> ids;
        std::stringstream out(run({"xdotool", "search", "--onlyvisible", "--class", "zephrix"}));
        std::string id;
        while (out >> id) {
            ids.push_back(id);
        }
        return ids;
    }

    Geometry geometry(const std::string& id) const {
        Geometry g;
        std::stringstream out(run({"xdotool", "getwindowgeometry", "--shell", id}));
        std::string line;
        while (std::getline(out, line)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) {
                continue;
            }
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X")
                g.x = value;
            if (key == "Y")
                g.y = value;
            if (key == "WIDTH")
                g.width = value;
            if (key == "HEIGHT")
                g.height = value;
        }
        return g;
    }

    // The tray icon: a small window of the program, embedded in the tray host.
    std::string trayIcon() const {
        for (const std::string& id : visibleZephrixWindows()) {
            const Geometry g = geometry(id);
            if (g.width > 0 && g.width <= 64 && g.height <= 64) {
                return id;
            }
        }
        return {};
    }

    // The main window, while it is shown.
    std::string shownWindow() const {
        for (const std::string& id : visibleZephrixWindows()) {
            const Geometry g = geometry(id);
            if (g.width == 551 && g.height == 343) {
                return id;
            }
        }
        return {};
    }

    void click(const std::string& window, int x, int y) const {
        run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x),
             std::to_string(y)});
        run({"xdotool", "click", "1"});
    }

    std::optional<testsupport::TempFolder> folder;  // kept when the test fails
    fs::path root;
    std::string display;
    std::unique_ptr<e2e::ChildProcess> xvfb, openbox, trayer, zephrix;
};

TEST_F(ZephrixEndToEnd, LivesInTheTrayRunsOnceAndDeliversToTheServer) {
    testsupport::AprsSink sink;
    const fs::path report = root / "data" / "wxreport.txt";
    std::ofstream(report, std::ios::binary)
        << "Dec 14 2008 09:35\r\n180/005g010t045r000p000P000h100b10130\r\n";

    // Settings saved earlier, with the window to start minimised and a manual server.
    const auto paths = zephrix::SettingsPaths::InFolder((root / "state").string(), {});
    zephrix::TypedStore key(paths.storeFile(), names::kSettingsKey);
    key.writeString(names::kFileLocation, report.string());
    key.writeInteger(names::kLatDeg, 51);
    key.writeInteger(names::kLatMin, 28);
    key.writeReal(names::kLatSec, 30.0);
    key.writeInteger(names::kLonDeg, 0);
    key.writeInteger(names::kLonMin, 7);
    key.writeReal(names::kLonSec, 39.0);
    key.writeInteger(names::kLatHem, 0);
    key.writeInteger(names::kLonHem, 0);
    key.writeString(names::kCallSign, "N0CALL");
    key.writeString(names::kValidation, "-1");
    key.writeInteger(names::kInterval, 10);
    key.writeString(names::kWXstation, "Davis Vantage Pro");
    key.writeString(names::kServerName, "127.0.0.1");
    key.writeString(names::kServerPort, sink.portText());
    key.writeBool(names::kAutoServer, false);
    key.writeBool(names::kMinimized, true);

    const std::vector<std::string> program{(root / "program" / "zephrix").string()};
    zephrix =
        std::make_unique<e2e::ChildProcess>(program, zephrixEnvironment(), -1, log("zephrix"));

    // The icon appears; the window stays hidden, as Minimized asks.
    std::string icon;
    ASSERT_TRUE(Poll([&] { return !(icon = trayIcon()).empty(); })) << "no tray icon";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(shownWindow(), "") << "the window should start hidden";

    // A left click on the icon shows the window.
    const Geometry iconGeometry = geometry(icon);
    click(icon, iconGeometry.width / 2, iconGeometry.height / 2);
    std::string window;
    ASSERT_TRUE(Poll([&] { return !(window = shownWindow()).empty(); }))
        << "a click on the icon did not show the window";

    // Minimising hides it, taskbar entry and all.
    run({"xdotool", "windowminimize", window});
    ASSERT_TRUE(Poll([&] { return shownWindow().empty(); })) << "minimising did not hide it";
    EXPECT_NE(trayIcon(), "");

    // A second copy brings the first forward and ends.
    e2e::ChildProcess second(program, zephrixEnvironment(), -1, log("zephrix-second"));
    const auto secondExit = second.waitForExit(kPatience);
    ASSERT_TRUE(secondExit.has_value()) << "the second copy did not end";
    EXPECT_EQ(*secondExit, 0);
    ASSERT_TRUE(Poll([&] { return !(window = shownWindow()).empty(); }))
        << "the second copy did not bring the first forward";
    EXPECT_TRUE(zephrix->running());

    // A copy started by another user of the machine cannot reach this user's window: it says
    // so and ends before anything of it runs, and the first copy goes on.
    if (geteuid() == 0 && e2e::OnPath("setpriv")) {
        for (const fs::path& folder : {root, root / "program"}) {
            chmod(folder.c_str(), 0755);
        }
        e2e::Environment otherEnv = zephrixEnvironment();
        otherEnv["QT_QPA_PLATFORM"] = "offscreen";  // the X server is not this user's
        otherEnv.erase("XDG_RUNTIME_DIR");
        const auto other =
            e2e::RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh",
                             "-c", "exec \"$0\" 2>&1", program[0]},
                            otherEnv, kPatience);
        EXPECT_EQ(other.exitCode, 1) << other.output;
        EXPECT_NE(other.output.find("already running for another user"), std::string::npos)
            << other.output;
        EXPECT_TRUE(zephrix->running());
    } else {
        std::cout << "No copy of another user: that needs root and setpriv.\n";
    }

    // "Update Now" delivers the login line and the packet to the server.
    click(window, 485, 212);
    ASSERT_TRUE(sink.waitForClosed(1, kPatience)) << "no delivery to the sink";
    const auto connections = sink.connections();
    ASSERT_EQ(connections.size(), 1u);
    // Handled by the server, not only received: the login was answered and the packet followed.
    EXPECT_EQ(connections[0].logresp, "# logresp N0CALL unverified, server T2LOOP");
    EXPECT_EQ(connections[0].delivered(),
              "user N0CALL pass -1 vers Zephrix 1.9.8.0\r\n"
              "N0CALL>APRS,TCPXX*:@140935z5128.50N/00007.65W_180/005g010t045r000p000P000h00b10130"
              "v31\r\n");
    EXPECT_FALSE(connections[0].reset);

    // The window as it looks after a delivery, for the documentation.
    if (e2e::OnPath("import")) {
        std::this_thread::sleep_for(1500ms);  // the session's last display steps
        const auto shot =
            e2e::RunProgram({"import", "-window", window, E2E_SCREENSHOT}, baseEnvironment());
        EXPECT_EQ(shot.exitCode, 0) << "screenshot failed";
    } else {
        std::cout << "No screenshot: ImageMagick's 'import' is not installed.\n";
    }

    // Closing the window ends the program.
    run({"xdotool", "windowactivate", "--sync", window});
    run({"xdotool", "key", "--clearmodifiers", "alt+F4"});
    const auto exitCode = zephrix->waitForExit(kPatience);
    ASSERT_TRUE(exitCode.has_value()) << "closing the window did not end the program";
    EXPECT_EQ(*exitCode, 0);
}

}  // namespace
