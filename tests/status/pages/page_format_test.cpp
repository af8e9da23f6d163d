// How the pages put numbers, times and days into words.

#include "app/status/pages/page_format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quellary::status {
namespace {

TEST(PageFormat, PercentagesAreNeverRoundedUpToAFullHundred)
{
    const std::pair<std::optional<double>, std::string> cases[] = {
        {1.0, "100 %"},         {0.99999, "99.99 %"}, {0.9995, "99.95 %"}, {0.5, "50.00 %"},
        {0.0, "0.00 %"},        {1.5, "100 %"},       {-0.1, "0.00 %"},    {std::nullopt, "–"},
        {std::nan(""), "–"},
    };
    for (const auto& [ratio, text] : cases)
        EXPECT_EQ(percentText(ratio), text) << ratio.value_or(-1);
    EXPECT_EQ(percentText(0.9995, true), "99.95%");
}

TEST(PageFormat, LatenciesInMillisecondsThenSeconds)
{
    const std::pair<std::optional<double>, std::string> cases[] = {
        {0.042, "42 ms"}, {0.0004, "0.4 ms"}, {0.00045, "0.45 ms"}, {0.0052, "5.2 ms"}, {0.002, "2 ms"}, {0.9994, "999 ms"}, {1.25, "1.25 s"}, {std::nullopt, "–"}, {-1.0, "–"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(latencyText(seconds), text);
}

TEST(PageFormat, DurationsInTheirTwoLargestUnits)
{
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
    struct Case {
        DaySummary day;
        std::string_view colour;
        std::string tooltip;
    };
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

} // namespace
} // namespace quellary::status
