/*
 * Takes one reading of the system clock and splits it into local calendar fields and milliseconds.
 */
#include "engine/clock.h"

#include <chrono>
#include <ctime>

namespace halvex {

TickTime SystemClock::now() {
    using namespace std::chrono;
    // Seconds and milliseconds share this one stamp; two readings could straddle a second.
    const auto stamp = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(stamp);
    const auto ms = duration_cast<milliseconds>(stamp.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    TickTime t;
    // tm counts years from 1900 and months from 0.
    t.year = uint16_t(local.tm_year + 1900);
    t.month = uint16_t(local.tm_mon + 1);
    t.dayOfWeek = uint16_t(local.tm_wday);
    t.day = uint16_t(local.tm_mday);
    t.hour = uint16_t(local.tm_hour);
    t.minute = uint16_t(local.tm_min);
    t.second = uint16_t(local.tm_sec);
    t.millisecond = uint16_t(ms);
    return t;
}

}  // namespace halvex
