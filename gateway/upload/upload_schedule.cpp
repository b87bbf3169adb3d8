#include "gateway/upload/upload_schedule.h"

#include <cstdint>

#include "platform/text.h"

namespace zephrix {
namespace {

constexpr std::uint32_t kCatchUpMs = 100;
constexpr std::int64_t kMinuteMs = 60000;
// The minute counter's interval once it counts: a minute.
constexpr std::uint32_t kMinuteTimerMs = kMinuteMs;
constexpr int kDefaultInterval = kIntervalRange.min;
// Where in the minute the slot finder samples after it has lost its rhythm: early, so that a
// late tick has most of the minute to spare and the catch-up after the slot is found still falls
// in the slot minute.
constexpr std::int64_t kResyncSecondMs = 1000;
// A look this close to the end of its minute is re-timed (see onSlotFinderTick).
constexpr std::int64_t kEdgeOfMinuteMs = 10000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(int year, int month, int day) {
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The local wall-clock time as milliseconds on a continuous scale, so that a gap between two
// readings can be measured across hours, days and months.
std::int64_t WallMs(const platform::DateTime& t) {
    const std::int64_t days = DaysFromCivil(t.year, t.month, t.day);
    return (((days * 24 + t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

int SlotDigitOf(const std::string& callsign) {
    if (callsign.empty()) {
        return 1;
    }
    const unsigned char last = static_cast<unsigned char>(callsign.back());
    if (last >= '0' && last <= '9') {
        return last - '0';
    }
    return last % 10;
}

UploadSchedule::UploadSchedule(RuntimeState& state, MainView& view, const platform::Clock& clock,
                               platform::Timer& slotFinder, platform::Timer& minuteTimer,
                               std::function<void()> updateNow)
    : state_(state),
      view_(view),
      clock_(clock),
      slotFinder_(slotFinder),
      minuteTimer_(minuteTimer),
      updateNow_(std::move(updateNow)) {
    slotFinder_.setEnabled(false);
    slotFinder_.setInterval(kSlotFinderMs);
    slotFinder_.setOnTimeout([this] { onSlotFinderTick(); });
    minuteTimer_.setEnabled(false);
    minuteTimer_.setInterval(kMinuteTimerDesignMs);
    minuteTimer_.setOnTimeout([this] { onMinuteTick(); });
}

void UploadSchedule::start() {
    if (ReadStationSettings(view_).intervalMinutes < kDefaultInterval) {
        view_.setInterval(kDefaultInterval);
    }
    const StationSettings station = ReadStationSettings(view_);
    state_.slotDigit = SlotDigitOf(station.callsign);
    state_.minuteCounter = station.intervalMinutes;
    enableSlotFinder();
}

void UploadSchedule::restart() {
    minuteTimer_.setEnabled(false);
    state_.slotDigit = SlotDigitOf(ReadStationSettings(view_).callsign);
    enableSlotFinder();
}

void UploadSchedule::enableSlotFinder() {
    if (slotFinder_.enabled()) {
        return;  // a second save within the minute keeps the countdown and its reference
    }
    lastSampleMs_ = WallMs(clock_.localNow());
    slotFinder_.setEnabled(true);
}

void UploadSchedule::onSlotFinderTick() {
    const platform::DateTime now = clock_.localNow();
    const std::int64_t nowMs = WallMs(now);
    const std::int64_t minutesOn = FloorDiv(nowMs, kMinuteMs) - FloorDiv(lastSampleMs_, kMinuteMs);
    lastSampleMs_ = nowMs;

    // A tick still in the minute of the previous look (it came early, or the clock was set back)
    // brings no new minute: taking it for the slot would start the run at the very end of the
    // slot minute, or in the minute the finder was enabled in.
    if (minutesOn != 0 && now.minute % 10 == state_.slotDigit) {
        slotFinder_.setEnabled(false);
        slotFinder_.setInterval(kSlotFinderMs);  // a re-timed finder starts plainly next time
        minuteTimer_.setInterval(kCatchUpMs);
        minuteTimer_.setEnabled(true);
        return;
    }

    // Ticking once a minute sees every minute only while each tick lands in the minute after the
    // previous one. A tick that crossed a whole minute (the thread was busy, the machine slept,
    // the clock was set forward) or none (it came early, the clock was set back) has lost the
    // minute's rhythm, and one that lands in the last seconds of a minute is a few seconds of
    // delay away from losing it: a host-name look-up in a session can hold the thread that long.
    // A minute crossed is gone for good (the first run must fall in a slot minute, so it cannot
    // be made up later), and left alone the next slot minute could go the same way, ten minutes
    // each. So the next tick is moved to one second into the next minute, where a tick may come
    // nearly a minute late and still see its minute, and the finder ticks once a minute from
    // there. This only ever brings a look forward, never later. A tick on time, away from the
    // end of its minute, changes nothing: the slot is then found, as always, at the second of the
    // minute the finder was enabled at.
    const std::int64_t intoMinuteMs = nowMs - FloorDiv(nowMs, kMinuteMs) * kMinuteMs;
    if (minutesOn != 1 || intoMinuteMs >= kMinuteMs - kEdgeOfMinuteMs) {
        slotFinder_.setEnabled(false);
        slotFinder_.setInterval(
            static_cast<std::uint32_t>(kMinuteMs - intoMinuteMs + kResyncSecondMs));
        slotFinder_.setEnabled(true);
        return;
    }
    // After a re-timing tick: once a minute again, counted from here.
    slotFinder_.setInterval(kSlotFinderMs);
}

void UploadSchedule::onMinuteTick() {
    ++state_.minuteCounter;
    if (state_.minuteCounter < ReadStationSettings(view_).intervalMinutes) {
        return;
    }
    state_.minuteCounter = 0;
    // From 100 ms this restarts the countdown, so the next tick is a minute after this run; at
    // later runs the interval is already a minute and the countdown runs on.
    minuteTimer_.setInterval(kMinuteTimerMs);
    ++state_.serverIndex;
    if (state_.serverIndex > state_.serverCount) {
        state_.serverIndex = 1;
        state_.deliveryPending = false;
    }
    if (updateNow_) {
        updateNow_();
    }
}

}  // namespace zephrix
