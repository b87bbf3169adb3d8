// The run-time state of Zephrix, owned by one object for the life of the process and shared by
// reference between the report, upload, schedule and settings units.
#pragma once

#include <array>
#include <string>

namespace zephrix {

/// One APRS-IS server: host text and port text, handed to the socket unchanged.
struct ServerEntry {
    std::string host;
    std::string port;
    bool operator==(const ServerEntry&) const = default;
};

/// How far the current connection has come, counted in the socket's send-complete events: each
/// event moves it one step on, and the step reached decides what goes out after the wait.
enum class SessionStep {
    /// Connecting: no event yet.
    Connecting,
    /// The connection is up: the login line goes out.
    Connected,
    /// The login line has gone: the packet goes out.
    LoginSent,
    /// The packet has gone: the session closes and the packet is recorded as delivered.
    PacketSent,
    /// Events after that change nothing.
    Over,
};

/// The step after `step`; Over stays Over.
inline SessionStep NextStep(SessionStep step) {
    return step == SessionStep::Over ? step : static_cast<SessionStep>(static_cast<int>(step) + 1);
}

/// A server list: room for six entries numbered from 1 (index 0 unused); entries 1 to 3 are used.
using ServerList = std::array<ServerEntry, 7>;

struct RuntimeState {
    /// Set from the start of a run's report intake until the run ends without sending, the
    /// session closes or the connect time-out fires. The one guard against overlapping runs.
    bool uploadBusy = false;
    /// A new packet is on its way; automatic server choice keeps the active list meanwhile.
    bool deliveryPending = false;
    /// The packet line built from the latest report, CR LF included.
    std::string currentPacket;
    /// The last packet delivered, while the settings store cannot hold it (lost at exit).
    std::string lastSentPacketInMemory;
    /// Decided once at start-up: the settings key can be written.
    bool registryWritable = false;

    ServerList listA{};
    ServerList listB{};
    ServerList activeList{};
    /// The active entry to try next, 1 to serverCount.
    int serverIndex = 1;
    int serverCount = 3;
    /// Which preset the next automatic choice copies: list A when set, list B when clear.
    bool useListA = false;

    /// How far the current connection has come.
    SessionStep sessionStep = SessionStep::Connecting;
    /// Minute ticks since the last scheduled run.
    int minuteCounter = 0;
    /// The last digit of the minutes in which the schedule may start, from the callsign.
    int slotDigit = 1;
};

}  // namespace zephrix
