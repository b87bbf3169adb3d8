/*
 * Reads the wall clock as local or UTC calendar fields down to the millisecond; both readings take
 * seconds and microseconds from gettimeofday and break the seconds down with the thread-safe _r
 * functions.
 */
#include <sys/time.h>

#include <ctime>

#include "platform/event_loop.h"

namespace platform {
namespace {

// tm counts years from 1900 and months from 0, so both are shifted; microseconds are cut to whole
// milliseconds, so 999999 gives 999.
DateTime FromTm(const std::tm& tm, long usec) {
    return DateTime{tm.tm_year + 1900,
                    tm.tm_mon + 1,
                    tm.tm_mday,
                    tm.tm_hour,
                    tm.tm_min,
                    tm.tm_sec,
                    static_cast<int>(usec / 1000)};
}

}  // namespace

DateTime SystemClock::localNow() const {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    std::tm tm{};
    ::localtime_r(&tv.tv_sec, &tm);
    return FromTm(tm, tv.tv_usec);
}

DateTime SystemClock::utcNow() const {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    std::tm tm{};
    ::gmtime_r(&tv.tv_sec, &tm);
    return FromTm(tm, tv.tv_usec);
}

}  // namespace platform
