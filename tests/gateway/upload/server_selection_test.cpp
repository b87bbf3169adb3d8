// "Update Now"'s server choice: the family from callsign and validation, the presets rebuilt on
// every call, the user's own server, the alternation of the presets and the pending delivery that
// keeps the active list.
#include <gtest/gtest.h>

#include "tests/gateway/upload/upload_fixture.h"

namespace uploadtest {
namespace {

using zephrix::ServerEntry;
using zephrix::ServerList;

// Collects the hosts of entries 1 to 3 in order. Entry 0 and any entry after 3 are left out, so
// the comparisons check only the three entries the selection fills.
std::vector<std::string> Hosts(const ServerList& list) {
    return {list[1].host, list[2].host, list[3].host};
}

// True only when all three used entries carry the given port. Entry 0 is not looked at.
bool AllPorts(const ServerList& list, const std::string& port) {
    return list[1].port == port && list[2].port == port && list[3].port == port;
}

// The two CWOP presets. Both start at the main server and differ in entries 2 and 3, so the host
// order alone shows which list was taken.
const std::vector<std::string> kCwopA = {kCwopMain, kCwop1, kCwop3};
const std::vector<std::string> kCwopB = {kCwopMain, kCwop2, kCwop1};
// The APRS-IS preset. Lists A and B both hold it, and its third entry is the main CWOP server.
const std::vector<std::string> kAprsIs = {"rotate.aprs2.net", "rotate.aprs.net", kCwopMain};

// The list work happens before the run, so these tests leave the report out: every run then ends
// at once without touching the lists.
class ServerSelectionTest : public SimulatedUploadTest {
protected:
    ServerSelectionTest() { view.fileLocationText = dir / "missing.txt"; }
};

// initServerState resets every selection field, whatever it held before: index 1, count 3,
// useListA false (so list B comes first), no pending delivery, and an empty active list.
TEST_F(ServerSelectionTest, StartUpState) {
    state.serverIndex = 3;
    state.useListA = true;
    state.deliveryPending = true;
    state.activeList[2] = ServerEntry{"x", "1"};
    controller.initServerState();
    EXPECT_EQ(state.serverIndex, 1);
    EXPECT_EQ(state.serverCount, 3);
    EXPECT_FALSE(state.useListA);
    EXPECT_FALSE(state.deliveryPending);
    EXPECT_EQ(state.activeList, ServerList{});
}

TEST_F(ServerSelectionTest, FamilyFromCallsignAndValidation) {
    struct Case {
        const char* callsign;
        const char* validation;
        bool cwop;
    };
    // CWOP is expected when the trimmed callsign starts with exactly "CW" or "DW", or when the
    // untrimmed validation is exactly "-1". Every other case expects the APRS-IS preset.
    const Case cases[] = {
        {"CW1234", "12345", true},  // CWOP identifier, whatever the validation
        {"DW5678", "", true},
        {"  CW1234 ", "12345", true},  // the callsign is trimmed
        {"\tDW5678", "12345", true},
        {"N0CALL", "-1", true},  // no passcode
        {"", "-1", true},
        {"N0CALL", "12345", false},
        {"N0CALL", " -1", false},  // the validation is not trimmed here
        {"N0CALL", "-1 ", false},
        {"cw1234", "12345", false},  // exact, case-sensitive
        {"C", "12345", false},
        {"XCW123", "12345", false},
        {"", "", false},
    };
    // All cases share one fixture. The presets are rebuilt on every call, so no case depends on
    // the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("callsign '") + c.callsign + "' validation '" + c.validation +
                     "'");
        view.callsignText = c.callsign;
        view.validationText = c.validation;
        controller.updateNow();
        EXPECT_EQ(Hosts(state.listA), c.cwop ? kCwopA : kAprsIs);
        EXPECT_EQ(Hosts(state.listB), c.cwop ? kCwopB : kAprsIs);
        EXPECT_TRUE(AllPorts(state.listA, "14580"));
        EXPECT_TRUE(AllPorts(state.listB, "14580"));
        EXPECT_EQ(state.listA[4], ServerEntry{}) << "only entries 1 to 3 are used";
    }
    EXPECT_EQ(socket.connectCalls(), 0);
}

TEST_F(ServerSelectionTest, AutomaticChoiceAlternatesAndRestartsAtEntryOne) {
    std::vector<std::vector<std::string>> active;
    // The fixture starts with useListA false, so the runs take B, A, B, A. Each run resets the
    // index to 1, even after it was left at 3.
    for (int run = 0; run < 4; ++run) {
        state.serverIndex = 3;  // as a failover would have left it
        controller.updateNow();
        EXPECT_EQ(state.serverIndex, 1);
        active.push_back(Hosts(state.activeList));
    }
    EXPECT_EQ(active, (std::vector<std::vector<std::string>>{kCwopB, kCwopA, kCwopB, kCwopA}));
    EXPECT_TRUE(AllPorts(state.activeList, "14580"));
}

TEST_F(ServerSelectionTest, PendingDeliveryKeepsListIndexAndAlternation) {
    // With deliveryPending set, the second call still rebuilds the presets for the new APRS-IS
    // validation. It keeps the active CWOP list B and index 2, and it does not flip useListA.
    controller.updateNow();  // list B, UseListA now set
    state.deliveryPending = true;
    state.serverIndex = 2;
    view.validationText = "12345";  // now an APRS-IS station
    controller.updateNow();
    EXPECT_EQ(Hosts(state.listA), kAprsIs) << "the presets are rebuilt all the same";
    EXPECT_EQ(Hosts(state.activeList), kCwopB);
    EXPECT_EQ(state.serverIndex, 2);
    EXPECT_TRUE(state.useListA);
}

// A manual server overrides a pending delivery. All three entries get the name and port exactly as
// typed, the index goes back to 1, and deliveryPending stays set.
TEST_F(ServerSelectionTest, ManualServerFillsAllEntriesEvenDuringADelivery) {
    view.autoServerChecked = false;
    view.serverNameText = " aprs.example.org ";
    view.serverPortText = "10152";
    state.deliveryPending = true;
    state.serverIndex = 3;
    controller.updateNow();
    const ServerEntry own{" aprs.example.org ", "10152"};  // handed on as typed
    EXPECT_EQ(state.activeList[1], own);
    EXPECT_EQ(state.activeList[2], own);
    EXPECT_EQ(state.activeList[3], own);
    EXPECT_EQ(state.serverIndex, 1);
    EXPECT_FALSE(state.useListA);
    EXPECT_TRUE(state.deliveryPending);
    EXPECT_EQ(Hosts(state.listB), kCwopB) << "the presets are rebuilt with a manual server too";

    view.serverNameText = "";
    view.serverPortText = "";
    controller.updateNow();
    EXPECT_EQ(state.activeList[1], ServerEntry{}) << "an empty server is copied as it is";
}

// Manual runs do not advance the alternation. After B and two manual runs, the next automatic run
// takes A.
TEST_F(ServerSelectionTest, SwitchingAutomaticOffAndOnKeepsTheAlternation) {
    controller.updateNow();  // B
    view.autoServerChecked = false;
    controller.updateNow();
    controller.updateNow();
    view.autoServerChecked = true;
    controller.updateNow();
    EXPECT_EQ(Hosts(state.activeList), kCwopA);
}

// The report now exists, but uploadBusy is set. The lists are still chosen, yet the busy run
// neither connects nor reads the report.
TEST_F(ServerSelectionTest, ListWorkHappensWhenTheRunIsRefusedAsBusy) {
    view.fileLocationText = reportPath;
    state.uploadBusy = true;
    state.serverIndex = 2;
    view.validationText = "12345";
    controller.updateNow();
    EXPECT_EQ(Hosts(state.activeList), kAprsIs);
    EXPECT_EQ(state.serverIndex, 1);
    EXPECT_TRUE(state.useListA);
    EXPECT_TRUE(state.uploadBusy);
    EXPECT_EQ(socket.connectCalls(), 0);
    EXPECT_TRUE(state.currentPacket.empty()) << "the busy run did not read the report";
}

}  // namespace
}  // namespace uploadtest
