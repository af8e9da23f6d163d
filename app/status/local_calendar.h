#pragma once

#include <cstdint>
#include <string>

namespace quellary::status {

// Makes name the process's time zone (the TZ variable); empty keeps the system's. Call it once,
// at start, before any other thread runs: changing TZ while another thread reads local time is
// undefined, so a new zone waits for a restart.
void useTimeZone(const std::string& name);

// The local date of a Unix time, as days since 1970-01-01.
std::int64_t localDayOf(std::int64_t unixSeconds);

// Local weekday (0 = Sunday) and minutes after local midnight of a Unix time.
struct LocalClock {
    int weekday = 0;
    int minuteOfDay = 0;
};
LocalClock localClockOf(std::int64_t unixSeconds);

// The zone's name as pages show it: the configured name, or the system's abbreviation.
std::string timeZoneName(const std::string& configured);

} // namespace quellary::status
