/*
 * Writes numbers and dates the way each language does, with marks, month names and spaces from the
 * tables and switches here. Dates come in as days since 1970-01-01; civilDateOf turns them into
 * year, month and day, from which dateText and dayAndMonthText build their texts, and dateTimeText
 * adds a clock time to dateText. No-break spaces keep the parts of most non-English dates on one
 * line.
 */
#include "app/status/language/local_formats.h"

#include <array>
#include <cstdio>

namespace quellary::status {
namespace {

// Two bytes in UTF-8, which is why groupMark returns text where decimalMark can return a char.
constexpr std::string_view kNoBreakSpace = "\u00A0";

// The months as a date writes them (Russian in the genitive, "16 дек.").
constexpr std::array<std::string_view, 12> kRussianMonths{"янв.", "февр.", "мар.", "апр.", "мая", "июн.",
                                                          "июл.", "авг.", "сент.", "окт.", "нояб.", "дек."};
constexpr std::array<std::string_view, 12> kPortugueseMonths{"jan.", "fev.", "mar.", "abr.", "mai.", "jun.",
                                                             "jul.", "ago.", "set.", "out.", "nov.", "dez."};
constexpr std::array<std::string_view, 12> kSpanishMonths{"ene", "feb", "mar", "abr", "may", "jun",
                                                          "jul", "ago", "sept", "oct", "nov", "dic"};

std::string_view groupMark(Language language)
{
    switch (language) {
    case Language::English: return ",";
    case Language::Russian: return kNoBreakSpace;
    case Language::PortugueseBrazil:
    case Language::Spanish: return ".";
    }
    return ",";
}

char decimalMark(Language language)
{
    return language == Language::English ? '.' : ',';
}

} // namespace

std::string wholeNumberText(long long value, Language language)
{
    const bool negative = value < 0;
    // Unsigned subtraction wraps, so this also holds for the smallest long long, whose signed
    // negation would overflow.
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                                  : static_cast<unsigned long long>(value);
    const std::string digits = std::to_string(magnitude);
    // Spanish leaves four digits together: 1234 stays "1234" and 12345 becomes "12.345", while
    // English already writes "1,234".
    const bool grouped = digits.size() > (language == Language::Spanish ? 4u : 3u);
    std::string text = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A mark goes before a digit when the digits left, itself included, are a multiple of
        // three. In 1234567 that is at i = 1 (6 left) and i = 4 (3 left): "1,234,567" in English.
        if (grouped && i > 0 && (digits.size() - i) % 3 == 0)
            text += groupMark(language);
        text += digits[i];
    }
    return text;
}

std::string decimalText(double value, int decimals, Language language)
{
    char text[64];
    // The whole part gets no group marks: 1234.5 with one decimal is "1234,5" in Russian. With no
    // decimals there is no point to replace.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string written = text;
    if (const std::size_t point = written.find('.'); point != std::string::npos)
        written[point] = decimalMark(language);
    return written;
}

std::string_view unitSpace(Language language)
{
    return language == Language::English ? " " : kNoBreakSpace;
}

// Counts from 0000-03-01, so that a leap day comes last in its year and the month lengths follow
// one formula. Day 0 gives z = 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which is 1
// January 1970.
CivilDate civilDateOf(std::int64_t day)
{
    // Days to the civil calendar, by eras of 400 years.
    const std::int64_t z = day + 719468;
    // Division rounds toward zero, so a negative z is lowered first to round down; doe then stays
    // within 0 to 146096 for early dates too.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the year within the
    // era, 0 to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March, 0 to 11. Five months from March have 153 days, so (153 * mp +
    // 2) / 5 is the number of days before month mp.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February still belong to the year that began the March before, so they need one
    // year more.
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

std::string dateText(std::int64_t day, Language language)
{
    const CivilDate date = civilDateOf(day);
    const std::string year = std::to_string(date.year);
    const std::string dayOfMonth = std::to_string(date.day);
    switch (language) {
    case Language::English: {
        char text[32];
        std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(date.year), date.month, date.day);
        return text;
    }
    case Language::Russian:
        // Months count from 1 and the tables from 0, hence the - 1 here and below.
        return dayOfMonth + std::string(kNoBreakSpace) + std::string(kRussianMonths[date.month - 1]) +
            std::string(kNoBreakSpace) + year;
    case Language::PortugueseBrazil:
        return dayOfMonth + " de " + std::string(kPortugueseMonths[date.month - 1]) + " de " + year;
    case Language::Spanish:
        return dayOfMonth + std::string(kNoBreakSpace) + std::string(kSpanishMonths[date.month - 1]) +
            std::string(kNoBreakSpace) + year;
    }
    return year;
}

std::string dayAndMonthText(std::int64_t day, Language language)
{
    static constexpr std::array<std::string_view, 12> kEnglishMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const CivilDate date = civilDateOf(day);
    char dayOfMonth[8];
    // The leading zero is for English, "Jan 05"; the other languages write the bare number.
    std::snprintf(dayOfMonth, sizeof dayOfMonth, "%02u", date.day);
    switch (language) {
    case Language::English: return std::string(kEnglishMonths[date.month - 1]) + " " + dayOfMonth;
    case Language::Russian:
        return std::to_string(date.day) + std::string(kNoBreakSpace) + std::string(kRussianMonths[date.month - 1]);
    case Language::PortugueseBrazil:
        return std::to_string(date.day) + std::string(kNoBreakSpace) + std::string(kPortugueseMonths[date.month - 1]);
    case Language::Spanish:
        return std::to_string(date.day) + std::string(kNoBreakSpace) + std::string(kSpanishMonths[date.month - 1]);
    }
    return dayOfMonth;
}

// Hour and minute are written as given, with no range check: day 0 at 9 and 5 is "1970-01-01
// 09:05" in English and ends in ", 09:05" in the others.
std::string dateTimeText(std::int64_t day, int hour, int minute, Language language)
{
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d", hour, minute);
    return dateText(day, language) + (language == Language::English ? " " : ", ") + clock;
}

} // namespace quellary::status
