// Zephrix's packet builder over any report lines and any window values.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "gateway/report/packet_builder.h"
#include "gateway/report/station_types.h"
#include "tests/support/fake_main_view.h"

// Every window field the builder reads is filled from the input: callsign, validation text, and
// for both positions degrees, minutes, seconds text and a hemisphere from -1 to 1. The remaining
// bytes become the second report line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static const auto stations = zephrix::StationNames();
    testsupport::FakeMainView view;
    view.setStationNames(stations);
    view.callsignText = in.ConsumeRandomLengthString(16);
    view.validationText = in.ConsumeRandomLengthString(8);
    for (auto* position : {&view.lat, &view.lon}) {
        position->degrees = in.ConsumeIntegral<int>();
        position->minutes = in.ConsumeIntegral<int>();
        position->secondsText = in.ConsumeRandomLengthString(24);
        position->hemisphere = in.ConsumeIntegralInRange<int>(-1, 1);
    }
    // The range takes in -1 as well as every valid station index.
    view.stationSelected =
        in.ConsumeIntegralInRange<int>(-1, static_cast<int>(stations.size()) - 1);
    const std::string line1 = in.ConsumeRandomLengthString(64);
    const std::string line2 = in.ConsumeRemainingBytesAsString();
    const std::string packet =
        zephrix::BuildPacket(line1, line2, zephrix::ReadStationSettings(view));
    // One line: the CR LF at its end and no other line break.
    if (packet.size() < 2 || packet.compare(packet.size() - 2, 2, "\r\n") != 0 ||
        packet.find_first_of("\r\n") != packet.size() - 2) {
        fuzzsupport::Fail("the packet is not one line");
    }
    return 0;
}
