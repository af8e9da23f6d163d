#pragma once

#include "app/status/language/language.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quellary::status {

// Numbers and dates as each language writes them, without a system locale. A space that must not
// break (in a number, between a value and its unit) is U+00A0 in the languages that write one.

// A whole number with its thousands marked: "12,345" (English), "12 345" (Russian), "12.345"
// (Portuguese, Spanish); Spanish leaves four digits alone ("1234").
std::string wholeNumberText(long long value, Language language);

// value with decimals digits after the decimal mark: "99.95", "99,95". value is written as
// printf's %.*f writes it (rounded); a caller that must not round up truncates first.
std::string decimalText(double value, int decimals, Language language);

// What goes between a number and its unit or percent sign: a space in English, U+00A0 in the
// others ("99,95 %", "45 с"); Portuguese writes none before "%".
std::string_view unitSpace(Language language);

// The day (days since 1970-01-01) as a date: "2026-12-16", "16 дек. 2026", "16 de dez. de 2026",
// "16 dic 2026".
std::string dateText(std::int64_t day, Language language);

// The day without its year, short, as a chart's scale writes it: "Dec 16", "16 дек.", "16 dez.",
// "16 dic".
std::string dayAndMonthText(std::int64_t day, Language language);

// A day and a time of day: "2026-12-16 07:05", "16 дек. 2026, 07:05".
std::string dateTimeText(std::int64_t day, int hour, int minute, Language language);

// The year, month (1..12) and day of the month of a day number (days since 1970-01-01).
struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};
CivilDate civilDateOf(std::int64_t day);

} // namespace quellary::status
