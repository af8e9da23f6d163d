#include "app/status/status_view.h"

namespace quellary::status {

std::string_view periodName(UptimePeriod period)
{
    switch (period) {
    case UptimePeriod::Day: return "24h";
    case UptimePeriod::Week: return "7d";
    case UptimePeriod::Month: return "30d";
    case UptimePeriod::Quarter: return "90d";
    }
    return "24h";
}

} // namespace quellary::status
