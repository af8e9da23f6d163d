#pragma once

#include "app/status/language/texts.h"
#include "app/status/status_view.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace quellary::status {

// How the pages write numbers, times and days, in each language (English when none is given).

// ratio (0..1) as a percentage with two decimals, never rounded up to 100: "99.95 %", "99,95 %",
// "100 %" only when nothing was lost. "–" without a ratio. With compact, no space before "%".
std::string percentText(const std::optional<double>& ratio, bool compact = false,
                        Language language = Language::English);

// seconds to the nanosecond, the clocks' resolution: a sum of two measured times reads as what was
// measured ("0.000552448", not "0.0005524480000000001").
std::optional<double> measuredSeconds(const std::optional<double>& seconds);

// seconds as milliseconds for people: "0.45 ms", "5.2 ms", "42 ms", "1.25 s" ("0,45 мс"); "–"
// without a value.
std::string latencyText(const std::optional<double>& seconds, Language language = Language::English);

// A length of time in its two largest units: "45 s", "12 min", "3 h 5 min", "2 d 4 h" ("2 дн. 4 ч").
std::string durationText(std::int64_t seconds, Language language = Language::English);

// Unix seconds as "2026-12-16 07:05 UTC" ("16 дек. 2026, 07:05 UTC").
std::string timeText(std::int64_t unixSeconds, Language language = Language::English);

// The calendar fields of unixSeconds in UTC.
std::tm utcParts(std::int64_t unixSeconds);

// The CSS class that colours a day of the 90-day bar by its uptime: none for a full day (most
// days: the bar of 1,000 servers stays small), "hi" from 99 %, "mid" from 95 %, "low" from 80 %,
// "bad" below, and "none" without counted checks.
std::string_view dayClass(const DaySummary& day);

// A day's tooltip: "2026-12-16: 100 % up" for a full day without incidents, else with the
// incidents and the time down: "2026-12-16: 99.31 % up, 2 incidents, 10 min down",
// "2026-12-16: 99.98 % up, no incidents, 17 s down"; "2026-12-16: no data" without counted checks.
std::string dayTooltip(const DaySummary& day, const Texts& texts = {});

// The greeting's form and revision: "encrypted, revision 0xC621"; "–" when none was read.
std::string greetingText(const ServerSummary& server, const Texts& texts = {});

} // namespace quellary::status
