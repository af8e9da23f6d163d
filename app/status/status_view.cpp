#include "app/status/status_view.h"

#include <cstdio>

namespace quellary::status {

std::string_view periodName(UptimePeriod period)
{
    switch (period) {
    case UptimePeriod::Day: return translatable("24h");
    case UptimePeriod::Week: return translatable("7d");
    case UptimePeriod::Month: return translatable("30d");
    case UptimePeriod::Quarter: return translatable("90d");
    }
    return "24h";
}

std::string dateOfDay(std::int64_t day)
{
    // Civil date from days (the inverse of daysFromCivil).
    const std::int64_t z = day + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return text;
}

} // namespace quellary::status
