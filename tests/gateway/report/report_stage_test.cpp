/*
 * Tests RunReportStage, which reads the first two lines of the report named in the view, shows
 * them on label1 and label2, builds a packet from them and the view's station settings, and shows
 * it on label20. The stage returns true and sets uploadBusy and deliveryPending only when that
 * packet differs from the last one delivered, whether held in memory or read from the store. The
 * fixture's deliver() plays the upload session's part between runs, and FailingStore makes the
 * store's read throw.
 */
#include "gateway/report/report_stage.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "gateway/report/station_types.h"
#include "platform/errors.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using zephrix::RunReportStage;

// The packet the fixture's view and report produce: the report's time stamp gives @140935z, the
// view's position gives 5128.50N/00007.65W, the report's second line follows with its h100
// appearing as h00, and v31 and CR LF close it.
const char kPacket[] =
    "N0CALL>APRS,TCPXX*:@140935z5128.50N/00007.65W_180/005g010t045r000p000P000h00b10130v31\r\n";

// A store whose read always throws an AppError, so the stage must carry on as if nothing had been
// sent before.
class FailingStore : public zephrix::LastPacketStore {
public:
    std::string read() override { throw platform::AppError("I/O error 5"); }
    void write(const std::string&) override {}
};

class ReportStageTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_.setStationNames(zephrix::StationNames());
        view_.selectStation("Davis Vantage Pro");
        view_.callsignText = "N0CALL";
        view_.validationText = "-1";
        // 30 seconds are half a minute and 39 seconds are 0.65 of one, which is how 28 and 7
        // minutes become 28.50 and 07.65 in kPacket.
        view_.lat = {51, 28, "30.000", 0};
        view_.lon = {0, 7, "39.000", 0};
        view_.fileLocationText = dir_ + "/wxreport.txt";
        // Each report line ends in CR LF; the labels must show the lines without it.
        writeReport("Dec 14 2008 09:35\r\n180/005g010t045r000p000P000h100b10130\r\n");
    }

    void writeReport(const std::string& bytes) const {
        std::ofstream(view_.fileLocationText, std::ios::binary) << bytes;
    }
    // What the upload session does once the packet is delivered and the connection closed.
    void deliver() {
        // Writing the packet to the store is what lets the next run see it as already sent.
        store_.write(state_.currentPacket);
        state_.deliveryPending = false;
        state_.uploadBusy = false;
    }

    testsupport::TempFolder folder_{"report-stage"};
    const std::string dir_ = folder_.path();
    testsupport::FakeMainView view_;
    zephrix::RuntimeState state_;
    zephrix::MemoryLastPacketStore store_{state_};
};

TEST_F(ReportStageTest, ANewPacketIsShownAndWaitsForDelivery) {
    EXPECT_TRUE(RunReportStage(state_, view_, store_));
    EXPECT_EQ(state_.currentPacket, kPacket);
    EXPECT_TRUE(state_.uploadBusy);
    EXPECT_TRUE(state_.deliveryPending);
    EXPECT_EQ(view_.label1, "Dec 14 2008 09:35");
    EXPECT_EQ(view_.label2, "180/005g010t045r000p000P000h100b10130");
    EXPECT_EQ(view_.label20, kPacket);
}

TEST_F(ReportStageTest, TheSameReportTwiceIsNotSentAgain) {
    ASSERT_TRUE(RunReportStage(state_, view_, store_));
    deliver();

    EXPECT_FALSE(RunReportStage(state_, view_, store_));
    EXPECT_FALSE(state_.uploadBusy);
    EXPECT_FALSE(state_.deliveryPending);
    EXPECT_EQ(state_.currentPacket, kPacket);
    EXPECT_EQ(view_.label20, kPacket);

    // A newer report changes the time stamp, so the packet is new again.
    writeReport("Dec 14 2008 09:45\r\n180/005g010t045r000p000P000h100b10130\r\n");
    EXPECT_TRUE(RunReportStage(state_, view_, store_));
    EXPECT_TRUE(state_.deliveryPending);
    EXPECT_NE(state_.currentPacket, kPacket);
}

TEST_F(ReportStageTest, AnUnchangedPacketLeavesAPendingDeliveryPending) {
    state_.lastSentPacketInMemory = kPacket;
    state_.deliveryPending = true;  // an earlier delivery is still working through the servers
    EXPECT_FALSE(RunReportStage(state_, view_, store_));
    EXPECT_FALSE(state_.uploadBusy);
    EXPECT_TRUE(state_.deliveryPending);
}

TEST_F(ReportStageTest, ComparisonIsExactToTheLastByte) {
    // sizeof counts the terminating NUL, so subtracting 3 drops the NUL, LF and CR; a remembered
    // packet differing only by the missing line end still counts as new.
    state_.lastSentPacketInMemory = std::string(kPacket, sizeof kPacket - 3);  // without CR LF
    EXPECT_TRUE(RunReportStage(state_, view_, store_));
}

TEST_F(ReportStageTest, AStoreThatCannotBeReadCountsAsEmpty) {
    FailingStore failing;
    EXPECT_TRUE(RunReportStage(state_, view_, failing));
    EXPECT_TRUE(state_.deliveryPending);
    EXPECT_TRUE(state_.uploadBusy);
}

TEST_F(ReportStageTest, RunsThatEndAtIntakeChangeNoDisplay) {
    view_.label1 = view_.label2 = view_.label20 = "earlier";
    state_.uploadBusy = true;
    EXPECT_FALSE(RunReportStage(state_, view_, store_));
    EXPECT_TRUE(state_.uploadBusy);

    state_.uploadBusy = false;
    view_.fileLocationText = dir_ + "/missing.txt";
    EXPECT_FALSE(RunReportStage(state_, view_, store_));

    view_.fileLocationText = dir_ + "/wxreport.txt";
    // A folder holding the name wxreport2.txt beside the report is also expected to end the run at
    // intake, with nothing shown and no delivery started.
    fs::create_directory(dir_ + "/wxreport2.txt");
    EXPECT_FALSE(RunReportStage(state_, view_, store_));

    EXPECT_FALSE(state_.uploadBusy);
    EXPECT_FALSE(state_.deliveryPending);
    EXPECT_EQ(view_.label1, "earlier");
    EXPECT_EQ(view_.label2, "earlier");
    EXPECT_EQ(view_.label20, "earlier");
}

TEST_F(ReportStageTest, LabelsShowTheLinesAsReadButThePacketHasOneLineEnd) {
    // A lone LF stays inside a line; on the wire it would start a line of the report's making.
    writeReport("Dec 14 2008 09:35\r\n180/005g010\nN0CALL>APRS:fake\nh45b10132\r\n");
    ASSERT_TRUE(RunReportStage(state_, view_, store_));
    EXPECT_EQ(view_.label2, "180/005g010\nN0CALL>APRS:fake\nh45b10132");
    // The stage removes the lone LFs when building the packet, so the text after them joins the
    // weather data and the packet keeps a single CR LF at its end.
    EXPECT_EQ(
        state_.currentPacket,
        "N0CALL>APRS,TCPXX*:@140935z5128.50N/00007.65W_180/005g010N0CALL>APRS:fakeh45b10132v31"
        "\r\n");
}

}  // namespace
