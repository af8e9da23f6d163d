#include "app/status/status_view.h"

#include "app/status/language/local_formats.h"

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
    const CivilDate date = civilDateOf(day);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(date.year), date.month, date.day);
    return text;
}

} // namespace quellary::status
