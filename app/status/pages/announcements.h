#pragma once

#include "app/status/language/texts.h"
#include "app/status/page_extras.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quellary::status {

// "Monday 07:00–07:30 CET": when a maintenance time is, in local time.
std::string maintenanceWhen(const MaintenanceTime& time, const Texts& texts = {});

// "Maintenance on Monday 07:00–07:30 CET, in 2 days", "…, in 3 h", "…, in 20 min", or
// "Maintenance now, until 07:30 CET" while it goes on.
std::string maintenanceLine(const MaintenanceTime& time, std::int64_t now, const Texts& texts = {});

// How far ahead the overview and a server's page show maintenance.
inline constexpr std::int64_t kOverviewMaintenanceAhead = 3 * 86400;
inline constexpr std::int64_t kServerMaintenanceAhead = 8 * 86400;
// At most this many maintenance lines on the overview; the rest are counted.
inline constexpr std::size_t kOverviewMaintenanceLines = 5;

// The notices that hold at now and the maintenance that goes on or begins soon: on the overview
// (slug empty) every notice, with the servers it names, and the maintenance of every server
// within kOverviewMaintenanceAhead, one line for servers that share a time; on slug's page its
// notices and each of its windows' next time. Nothing when there is nothing to say.
// In the language of texts; the notices' own texts as they are.
void appendAnnouncements(std::string& page, const PageExtras& extras, std::int64_t now, std::string_view slug,
                         const Texts& texts = {});

} // namespace quellary::status
