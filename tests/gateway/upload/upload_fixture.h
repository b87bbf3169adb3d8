// What the upload tests share: a report file in a folder of its own, a last-packet store whose
// writes can be made to fail, and the controller wired to the simulated loop and scripted socket.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "gateway/core/last_packet_store.h"
#include "gateway/upload/upload_controller.h"
#include "platform/errors.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/scripted_upload_socket.h"
#include "tests/support/simulated_event_loop.h"
#include "tests/support/temp_folder.h"

namespace uploadtest {

using namespace std::chrono_literals;
using testsupport::Millis;

using TempDir = testsupport::TempFolder;

/// Writes a report as the weather program does: two lines ending in CR LF.
inline void WriteReport(const std::filesystem::path& path, const std::string& line1,
                        const std::string& line2) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << line1 << "\r\n" << line2 << "\r\n";
}

/// A report line 1 whose minute field is `minute` (two digits): a new report, a new packet.
inline std::string TimeLine(int minute) {
    const std::string mm = (minute < 10 ? "0" : "") + std::to_string(minute);
    return "Dec 14 2008 09:" + mm;
}

inline const std::string kWeatherLine = "180/005g010t045r000p000P000h100b10130";

/// A last-packet store as the settings store is: its writes can fail.
class SwitchableStore : public zephrix::LastPacketStore {
public:
    std::string stored;
    bool failWrites = false;
    int writes = 0;
    std::string read() override { return stored; }
    void write(const std::string& packet) override {
        ++writes;
        if (failWrites) {
            throw platform::AppError("Failed to set data for 'APRSpacket'");
        }
        stored = packet;
    }
};

/// The upload controller on the simulated loop, with a CWOP station (validation -1) whose
/// report exists and an automatic server choice. Peers answer after 50 ms unless scripted.
class SimulatedUploadTest : public ::testing::Test {
protected:
    SimulatedUploadTest() {
        reportPath = dir / "wxreport.txt";
        writeReport(35);
        view.fileLocationText = reportPath;
        view.callsignText = "N0CALL";
        view.validationText = "-1";
        view.autoServerChecked = true;
        controller.initServerState();
    }

    void writeReport(int minute) { WriteReport(reportPath, TimeLine(minute), kWeatherLine); }

    using Peer = testsupport::ScriptedUploadSocket::Peer;
    void script(const std::string& host, Peer peer) { socket.setPeer(host, "14580", peer); }
    static Peer refusing() {
        Peer p;
        p.answer = Peer::Answer::Refuse;
        return p;
    }
    static Peer silent() {
        Peer p;
        p.answer = Peer::Answer::NeverAnswer;
        return p;
    }
    static Peer throwing() {
        Peer p;
        p.connectThrows = true;
        return p;
    }

    /// The hosts of the connections opened so far, in order.
    std::vector<std::string> connectedHosts() const {
        std::vector<std::string> hosts;
        for (const auto& c : socket.connections()) {
            hosts.push_back(c.host);
        }
        return hosts;
    }
    bool timer1Enabled() const { return timer1->enabled(); }

    TempDir dir;
    std::string reportPath;
    testsupport::SimulatedEventLoop loop;
    zephrix::RuntimeState state;
    testsupport::FakeMainView view;
    testsupport::ScriptedUploadSocket socket{loop};
    std::unique_ptr<platform::Timer> timer1 = loop.createTimer();
    SwitchableStore store;
    zephrix::UploadController controller{state, view, loop, socket, *timer1, store};
};

// The default servers of the CWOP family, in the order of the presets.
inline const std::string kCwopMain = "cwop.aprs.net";
inline const std::string kCwop1 = "cwop1.aprs.net";
inline const std::string kCwop2 = "cwop2.aprs.net";
inline const std::string kCwop3 = "cwop3.aprs.net";

}  // namespace uploadtest
