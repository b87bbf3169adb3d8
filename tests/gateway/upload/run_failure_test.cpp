// Whatever throws inside an upload run, at any of its steps, ends that run as a failure: no
// exception leaves the run (upload runs show no message), the busy flag is clear again, and the
// next run delivers. The faults are injected where the run reads or writes the window and the
// last-packet store, as running out of memory on a huge report would strike there.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "tests/gateway/upload/upload_fixture.h"

namespace uploadtest {
namespace {

using zephrix::Axis;

/// A window whose named call throws once, the next time it is made.
class FaultyView : public testsupport::FakeMainView {
public:
    mutable std::string failAt;

    std::string fileLocation() const override {
        fail("fileLocation");
        return FakeMainView::fileLocation();
    }
    std::string secondsText(Axis axis) const override {
        fail("secondsText");
        return FakeMainView::secondsText(axis);
    }
    void setReportLines(const std::string& line1, const std::string& line2) override {
        fail("setReportLines");
        FakeMainView::setReportLines(line1, line2);
    }
    void setPacketText(const std::string& packet) override {
        fail("setPacketText");
        FakeMainView::setPacketText(packet);
    }
    void setTrayHint(const std::string& hint) override {
        fail("setTrayHint " + hint);
        FakeMainView::setTrayHint(hint);
    }

private:
    void fail(const std::string& call) const {
        if (failAt == call) {
            failAt.clear();
            throw std::bad_alloc();
        }
    }
};

/// Something no handler expects: not even a std::exception.
struct Unexpected {};

/// A last-packet store whose next read can be made to throw.
class FaultyStore : public SwitchableStore {
public:
    bool failRead = false;
    std::string read() override {
        if (failRead) {
            failRead = false;
            throw Unexpected{};
        }
        return SwitchableStore::read();
    }
};

/// One controller on the simulated loop, as the other upload tests wire it.
struct Rig {
    explicit Rig(const std::string& reportPath) {
        view.fileLocationText = reportPath;
        view.callsignText = "N0CALL";
        controller.initServerState();
    }
    testsupport::SimulatedEventLoop loop;
    zephrix::RuntimeState state;
    FaultyView view;
    testsupport::ScriptedUploadSocket socket{loop};
    std::unique_ptr<platform::Timer> timer1 = loop.createTimer();
    FaultyStore store;
    zephrix::UploadController controller{state, view, loop, socket, *timer1, store};
};

TEST(UploadRunFailure, AnythingThatThrowsEndsTheRunAndTheNextRunDelivers) {
    struct Case {
        const char* step;
        std::function<void(Rig&)> arm;
    } cases[] = {
        {"intake: the report path", [](Rig& r) { r.view.failAt = "fileLocation"; }},
        {"building the packet", [](Rig& r) { r.view.failAt = "secondsText"; }},
        {"showing the report lines", [](Rig& r) { r.view.failAt = "setReportLines"; }},
        {"showing the packet", [](Rig& r) { r.view.failAt = "setPacketText"; }},
        {"the duplicate check", [](Rig& r) { r.store.failRead = true; }},
        {"the session's second step",
         [](Rig& r) { r.view.failAt = "setTrayHint Sending data to cwop.aprs.net"; }},
        {"the session's close", [](Rig& r) { r.view.failAt = "setTrayHint Waiting"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TempDir dir;
        const std::string report = dir / "wxreport.txt";
        WriteReport(report, TimeLine(35), kWeatherLine);
        Rig rig(report);
        c.arm(rig);
        EXPECT_NO_THROW(rig.controller.updateNow());
        rig.loop.runUntil(30000ms);
        EXPECT_TRUE(rig.view.failAt.empty() && !rig.store.failRead) << "the fault struck";
        EXPECT_FALSE(rig.state.uploadBusy);
        EXPECT_FALSE(rig.timer1->enabled());

        // A newer report: the next run goes through to the end.
        WriteReport(report, TimeLine(45), kWeatherLine);
        EXPECT_NO_THROW(rig.controller.updateNow());
        rig.loop.runUntil(60000ms);
        ASSERT_FALSE(rig.socket.connections().empty());
        const auto& last = rig.socket.connections().back();
        ASSERT_EQ(last.texts.size(), 2u);
        EXPECT_EQ(last.texts[1].second, rig.state.currentPacket);
        EXPECT_NE(rig.state.currentPacket.find("@140945z"), std::string::npos);
        EXPECT_EQ(rig.store.stored, rig.state.currentPacket);
        EXPECT_FALSE(rig.state.uploadBusy);
        EXPECT_FALSE(rig.state.deliveryPending);
    }
}

}  // namespace
}  // namespace uploadtest
