/*
 * Out-of-line setters of FakeMainView that shape text as the real controls do: upper-cased
 * callsign, selection by item text, clamped seconds with three decimals.
 */
#include "tests/support/fake_main_view.h"

#include <charconv>

#include "platform/text.h"

namespace testsupport {

void FakeMainView::setCallsign(const std::string& text) {
    callsignText = platform::UpperCase(text);
}

void FakeMainView::selectStation(const std::string& name) {
    const auto it = std::find(stations.begin(), stations.end(), name);
    // An unknown name clears the selection; with duplicates the first match wins.
    stationSelected = it == stations.end() ? -1 : static_cast<int>(it - stations.begin());
}

void FakeMainView::setSeconds(zephrix::Axis axis, double value) {
    // Out-of-range values are clamped first, so -2 gives "0.000"; 0.25 gives "0.250".
    value = std::clamp(value, 0.0, zephrix::kSecondsMax);
    char buffer[32];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    pos(axis).secondsText.assign(buffer, r.ptr);
}

}  // namespace testsupport
