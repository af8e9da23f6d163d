#include "app/status/page_extras.h"

#include <algorithm>
#include <ctime>

namespace quellary::status {

bool Notice::holdsAt(std::int64_t now) const
{
    return begunAt(now) && (!until || now < *until);
}

bool Notice::concerns(std::string_view slug) const
{
    return slugs.empty() || std::find(slugs.begin(), slugs.end(), slug) != slugs.end();
}

namespace {

// The Unix time of minute minuteOfDay (up to 1440) on the local day daysFromToday away from the
// day of parts; the C library resolves a time that a clock change skipped or repeated.
std::int64_t localTime(const std::tm& today, int daysFromToday, int minuteOfDay)
{
    std::tm parts{};
    parts.tm_year = today.tm_year;
    parts.tm_mon = today.tm_mon;
    parts.tm_mday = today.tm_mday + daysFromToday;
    parts.tm_hour = minuteOfDay / 60;
    parts.tm_min = minuteOfDay % 60;
    parts.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&parts));
}

int weekdayOf(const std::tm& today, int daysFromToday)
{
    return ((today.tm_wday + daysFromToday) % 7 + 7) % 7;
}

} // namespace

MaintenanceTime nextMaintenance(const MaintenanceWindow& window, std::int64_t now)
{
    const auto time = static_cast<std::time_t>(now);
    std::tm today{};
    localtime_r(&time, &today);
    // Yesterday's may still go on past midnight; within eight days one always comes.
    for (int days = -1; days <= 7; ++days) {
        const int weekday = weekdayOf(today, days);
        if (window.weekday && *window.weekday != weekday)
            continue;
        MaintenanceTime next;
        next.start = localTime(today, days, window.startMinute);
        next.end = window.endMinute > window.startMinute ? localTime(today, days, window.endMinute)
                                                         : localTime(today, days + 1, window.endMinute);
        if (next.end <= now)
            continue;
        next.weekday = weekday;
        next.startMinute = window.startMinute;
        next.endMinute = window.endMinute;
        next.daysAhead = days;
        const auto start = static_cast<std::time_t>(next.start);
        std::tm startParts{};
        localtime_r(&start, &startParts);
        char zone[16] = {};
        std::strftime(zone, sizeof zone, "%Z", &startParts);
        next.zone = zone;
        return next;
    }
    return {}; // not reached: a weekly window comes round within a week
}

const MaintenanceTime& MaintenanceTimes::next(const MaintenanceWindow& window)
{
    const std::tuple key{window.weekday.value_or(-1), window.startMinute, window.endMinute};
    const auto found = m_known.find(key);
    if (found != m_known.end())
        return found->second;
    return m_known.emplace(key, nextMaintenance(window, m_now)).first->second;
}

const PageExtras& plainPageExtras()
{
    static const PageExtras plain;
    return plain;
}

} // namespace quellary::status
