/*
 * Converts Unix times to local days and clock times through the C library's process-wide time
 * zone, which useTimeZone has to set before the other functions are called.
 */
#include "app/status/local_calendar.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quellary::status {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the year before, which puts the leap day last. For
    // 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
    // 719468 is 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::tm localTm(std::int64_t unixSeconds)
{
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

} // namespace

void useTimeZone(const std::string& name)
{
    if (!name.empty())
        setenv("TZ", name.c_str(), 1);
    // localtime_r need not read TZ itself, so the change is applied here.
    tzset();
}

std::int64_t localDayOf(std::int64_t unixSeconds)
{
    const std::tm local = localTm(unixSeconds);
    return daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                         static_cast<unsigned>(local.tm_mday));
}

LocalClock localClockOf(std::int64_t unixSeconds)
{
    const std::tm local = localTm(unixSeconds);
    return {local.tm_wday, local.tm_hour * 60 + local.tm_min};
}

std::string timeZoneName(const std::string& configured)
{
    if (!configured.empty())
        return configured;
    const std::tm local = localTm(std::time(nullptr));
    return local.tm_zone ? local.tm_zone : "local";
}

} // namespace quellary::status
