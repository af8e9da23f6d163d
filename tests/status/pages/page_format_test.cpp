// How the pages put numbers, times and days into words.

#include "app/status/pages/page_format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quellary::status {
namespace {

// Calls the formatters for percentages, latencies, durations, times, days and greetings directly,
// and compares whole strings. Most tests walk a table of values and expected texts, first in the
// default English, then in Russian, Portuguese and Spanish. The later tests repeat some of the
// same values, so a difference between languages shows up as one of wording, decimal sign or
// spacing.
TEST(PageFormat, PercentagesAreNeverRoundedUpToAFullHundred)
{
    // Digits are cut off, not rounded: 0.99999 gives 99.99, where rounding to two places would
    // give 100.00. Values outside 0 to 1 are held at the ends, and a missing ratio or NaN becomes
    // a dash.
    const std::pair<std::optional<double>, std::string> cases[] = {
        {1.0, "100 %"},         {0.99999, "99.99 %"}, {0.9995, "99.95 %"}, {0.5, "50.00 %"},
        {0.0, "0.00 %"},        {1.5, "100 %"},       {-0.1, "0.00 %"},    {std::nullopt, "–"},
        {std::nan(""), "–"},
    };
    // The ratio may be missing, so the message prints -1 for it.
    for (const auto& [ratio, text] : cases)
        EXPECT_EQ(percentText(ratio), text) << ratio.value_or(-1);
    EXPECT_EQ(percentText(0.9995, true), "99.95%");
}

TEST(PageFormat, LatenciesInMillisecondsThenSeconds)
{
    // Small values keep their decimals, 0.00045 s being 0.45 ms, while 999.4 ms is shown as 999. A
    // zero at the end is dropped, as in "2 ms". A negative latency is treated like a missing one.
    const std::pair<std::optional<double>, std::string> cases[] = {
        {0.042, "42 ms"}, {0.0004, "0.4 ms"}, {0.00045, "0.45 ms"}, {0.0052, "5.2 ms"}, {0.002, "2 ms"}, {0.9994, "999 ms"}, {1.25, "1.25 s"}, {std::nullopt, "–"}, {-1.0, "–"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(latencyText(seconds), text);
}

TEST(PageFormat, DurationsInTheirTwoLargestUnits)
{
    // Seconds are shown only below a minute: 754 s is 12 min 34 s and reads "12 min". A second
    // unit of zero is left out, as in "1 h", and a negative length counts as zero.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0 s"},         {45, "45 s"},           {60, "1 min"},          {754, "12 min"},
        {3600, "1 h"},      {3 * 3600 + 120, "3 h 2 min"}, {86400, "1 d"},  {2 * 86400 + 4 * 3600 + 59, "2 d 4 h"},
        {-5, "0 s"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(durationText(seconds), text) << seconds;
}

TEST(PageFormat, TimesInUtc)
{
    EXPECT_EQ(timeText(0), "1970-01-01 00:00 UTC");
    EXPECT_EQ(timeText(1797318300), "2026-12-15 07:05 UTC");
}

TEST(PageFormat, DaysColouredAndExplainedByTheirUptime)
{
    // A DaySummary here holds the day's number since 1970-01-01, the share of uptime, the number
    // of incidents and the seconds down.
    struct Case {
        DaySummary day;
        std::string_view colour;
        std::string tooltip;
    };
    // The seconds fit the share: 15 % of 86400 s is 12960 s, or 3 h 36 min. A full day has no
    // colour class and no downtime, and mentions incidents only if it had some. A day that was not
    // full says "no incidents" when none was recorded, so that its downtime is not left
    // unexplained.
    const Case cases[] = {
        {{20803, 1.0, 0, 0}, "", "2026-12-16: 100 % up"},
        {{20803, 1.0, 1, 0}, "", "2026-12-16: 100 % up, 1 incident"},
        {{20802, 0.9999, 1, 8}, "hi", "2026-12-15: 99.99 % up, 1 incident, 8 s down"},
        {{20802, 0.9998, 0, 17}, "hi", "2026-12-15: 99.98 % up, no incidents, 17 s down"},
        {{20801, 0.99, 2, 864}, "hi", "2026-12-14: 99.00 % up, 2 incidents, 14 min down"},
        {{20800, 0.97, 1, 2592}, "mid", "2026-12-13: 97.00 % up, 1 incident, 43 min down"},
        {{20799, 0.85, 3, 12960}, "low", "2026-12-12: 85.00 % up, 3 incidents, 3 h 36 min down"},
        {{20798, 0.2, 1, 69120}, "bad", "2026-12-11: 20.00 % up, 1 incident, 19 h 12 min down"},
        {{20797, std::nullopt, 0, 0}, "none", "2026-12-10: no data"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dayClass(c.day), c.colour) << c.tooltip;
        EXPECT_EQ(dayTooltip(c.day), c.tooltip);
    }
}

TEST(PageFormat, GreetingFormAndRevision)
{
    // One server is filled in step by step, so each expectation adds to or changes the one before.
    // The revision is left out until it is set.
    ServerSummary server;
    EXPECT_EQ(greetingText(server), "–");
    server.greetingForm = "encrypted";
    EXPECT_EQ(greetingText(server), "encrypted");
    server.protocolRevision = 0xC621;
    EXPECT_EQ(greetingText(server), "encrypted, revision 0xC621");
    server.protocolRevision = 0x785A;
    server.greetingForm = "short";
    EXPECT_EQ(greetingText(server), "short, revision 0x785A");
}

// "\u00A0", a space that does not break, between a number and its unit in the languages that write one.
#define NB "\u00A0"

TEST(PageFormat, NumbersAndLengthsOfTimeInEachLanguage)
{
    constexpr auto en = Language::English;
    constexpr auto ru = Language::Russian;
    constexpr auto pt = Language::PortugueseBrazil;
    constexpr auto es = Language::Spanish;
    struct Percent {
        std::optional<double> ratio;
        Language language;
        std::string text, compact;
    };
    // Portuguese puts no space before the percent sign even in the long form, while Russian and
    // Spanish use a non-breaking one. The compact form has no space in any of them.
    const Percent percents[] = {
        {0.9995, en, "99.95 %", "99.95%"},     {0.9995, ru, "99,95" NB "%", "99,95%"},
        {0.9995, pt, "99,95%", "99,95%"},      {0.9995, es, "99,95" NB "%", "99,95%"},
        {1.0, ru, "100" NB "%", "100%"},       {0.99999, es, "99,99" NB "%", "99,99%"},
        {std::nullopt, ru, "–", "–"},
    };
    for (const Percent& c : percents) {
        EXPECT_EQ(percentText(c.ratio, false, c.language), c.text) << c.ratio.value_or(-1);
        EXPECT_EQ(percentText(c.ratio, true, c.language), c.compact) << c.ratio.value_or(-1);
    }
    struct Latency {
        double seconds;
        Language language;
        std::string text;
    };
    const Latency latencies[] = {
        {0.00045, ru, "0,45" NB "мс"}, {0.042, ru, "42" NB "мс"}, {1.25, ru, "1,25" NB "с"},
        {0.0052, pt, "5,2" NB "ms"},   {1.25, es, "1,25" NB "s"},  {0.00045, en, "0.45 ms"},
    };
    for (const Latency& c : latencies)
        EXPECT_EQ(latencyText(c.seconds, c.language), c.text) << c.seconds;
    struct Duration {
        std::int64_t seconds;
        Language language;
        std::string text;
    };
    // The space between two units is an ordinary one, so a line may break there but not between a
    // number and its unit. Four digits stay together, as in 1200, while 12000 is grouped with a
    // non-breaking space.
    const Duration durations[] = {
        {45, ru, "45" NB "с"},
        {754, ru, "12" NB "мин"},
        {3 * 3600 + 120, ru, "3" NB "ч 2" NB "мин"},
        {2 * 86400 + 4 * 3600, ru, "2" NB "дн. 4" NB "ч"},
        {2 * 86400 + 4 * 3600, pt, "2" NB "d 4" NB "h"},
        {86400 * 1200, es, "1200" NB "d"},
        {86400 * 12000, ru, "12" NB "000" NB "дн."},
        {3600, en, "1 h"},
    };
    for (const Duration& c : durations)
        EXPECT_EQ(durationText(c.seconds, c.language), c.text) << c.seconds;
    EXPECT_EQ(timeText(1797318300, ru), "15" NB "дек." NB "2026, 07:05 UTC");
    EXPECT_EQ(timeText(1797318300, pt), "15 de dez. de 2026, 07:05 UTC");
    // A time before 1970 needs its day rounded down: -60 s belongs to day -1, at 23:59. Division
    // that cuts towards zero would put it on day 0.
    EXPECT_EQ(timeText(-60, es), "31" NB "dic" NB "1969, 23:59 UTC");
}

TEST(PageFormat, DayTooltipsInEachLanguage)
{
    const DaySummary full{20803, 1.0, 0, 0};
    // Three incidents and, in the next day, one: Russian needs a different form of the noun for
    // each. That next day also falls in another year, 20 days after 2026-12-15.
    const DaySummary bad{20799, 0.85, 3, 12960};
    const DaySummary one{20822, 0.9999, 1, 8};
    const DaySummary empty{20797, std::nullopt, 0, 0};
    const Texts ru(Language::Russian);
    EXPECT_EQ(dayTooltip(full, ru), "16" NB "дек." NB "2026: доступен 100" NB "%");
    EXPECT_EQ(dayTooltip(bad, ru), "12" NB "дек." NB "2026: доступен 85,00" NB "%, 3 сбоя, простой 3" NB "ч 36" NB "мин");
    EXPECT_EQ(dayTooltip(one, ru), "4" NB "янв." NB "2027: доступен 99,99" NB "%, 1 сбой, простой 8" NB "с");
    EXPECT_EQ(dayTooltip(empty, ru), "10" NB "дек." NB "2026: нет данных");
    const Texts pt(Language::PortugueseBrazil);
    EXPECT_EQ(dayTooltip(bad, pt), "12 de dez. de 2026: 85,00% no ar, 3 incidentes, 3" NB "h 36" NB "min fora do ar");
    const Texts es(Language::Spanish);
    EXPECT_EQ(dayTooltip(DaySummary{20802, 0.9998, 0, 17}, es), "15" NB "dic" NB "2026: 99,98" NB "% en línea, sin incidentes, 17" NB "s de caída");
    ServerSummary server;
    server.greetingForm = "encrypted";
    server.protocolRevision = 0xC621;
    EXPECT_EQ(greetingText(server, ru), "зашифрованное, ревизия 0xC621");
    // A form without a translation is shown as it came, while the word for the revision is still
    // translated.
    server.greetingForm = "something new";
    EXPECT_EQ(greetingText(server, es), "something new, revisión 0xC621");
}

} // namespace
} // namespace quellary::status
