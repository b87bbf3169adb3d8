// Where the last delivered packet line is kept: the settings store while it can be written,
// otherwise memory.
#pragma once

#include <string>

#include "gateway/core/state.h"

namespace zephrix {

class LastPacketStore {
public:
    virtual ~LastPacketStore() = default;
    /// The stored packet; a missing value or a failed read gives an empty text.
    virtual std::string read() = 0;
    /// Stores `packet`; raises platform::AppError when the write fails.
    virtual void write(const std::string& packet) = 0;
};

/// Keeps the packet in the run-time state: empty at every start.
class MemoryLastPacketStore : public LastPacketStore {
public:
    explicit MemoryLastPacketStore(RuntimeState& state) : state_(state) {}
    std::string read() override { return state_.lastSentPacketInMemory; }
    void write(const std::string& packet) override { state_.lastSentPacketInMemory = packet; }

private:
    RuntimeState& state_;
};

}  // namespace zephrix
