// A server's page: charts, incidents and the last check's log.

#include "app/status/pages/server_page.h"

#include "app/status/pages/markup_escape.h"

#include "app/status/pages/response_chart.h"
#include "tests/status/pages/xml_check.h"
#include "tests/status/sample_status.h"

#include <gtest/gtest.h>

#include <regex>
#include <tuple>

#include <cstdio>

namespace quellary::status {
namespace {

// Tests the response chart on its own and then the whole server page that contains it. The chart
// tests pass points and a time span, and read lines, dots and labels back out of the SVG text. The
// page tests render a sample server that is down, and then one without any history. This fixed
// time is the right end of most charts and the "now" of the pages, so the expected clock times and
// dates follow from it.
constexpr std::int64_t kNow = 1797318300;

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// One of the two drawings of a chart: "wide" or "narrow".
std::string drawing(const std::string& chart, const std::string& shape)
{
    const std::size_t at = chart.find("<svg class=\"chart " + shape + "\"");
    return at == std::string::npos ? std::string() : chart.substr(at, chart.find("</svg>", at) + 6 - at);
}

// A response in the middle of from..to, so that a chart has its scale and time labels.
std::vector<ResponsePoint> oneResponseIn(std::int64_t from, std::int64_t to)
{
    return {{from + (to - from) / 2, 0.05}};
}

TEST(ServerPage, ChartsAreWellFormedAndBreakWhereChecksAreMissing)
{
    struct Case {
        std::vector<ResponsePoint> points;
        std::size_t lines;
        std::size_t dots;
        bool empty;
    };
    const std::int64_t from = kNow - 86400;
    const Case cases[] = {
        {{}, 0, 0, true},
        {{{from - 10, 0.1}, {kNow + 10, 0.1}}, 0, 0, true},        // outside the span
        {{{from + 60, 0.05}}, 0, 1, false},                         // one point: a dot
        {{{from + 60, 0.05}, {from + 120, 0.07}, {from + 180, 0.06}}, 1, 0, false},
        {{{from + 60, 0.05}, {from + 120, 0.07}, {from + 20000, 0.06}, {from + 20060, 0.2}}, 2, 0, false},
        {{{from + 60, 0.05}, {from + 120, 0.07}, {from + 20000, 0.06}}, 1, 1, false},
    };
    for (const Case& c : cases) {
        const std::string svg = responseChartSvg(c.points, from, kNow, "Response <time> & \"more\"");
        if (testkit::haveXmllint()) {
            EXPECT_EQ(testkit::xmlProblems(svg), "") << svg;
        }
        for (const char* shape : {"wide", "narrow"}) {
            const std::string drawn = drawing(svg, shape);
            ASSERT_NE(drawn, "") << shape << " " << svg;
            EXPECT_EQ(countOf(drawn, "<polyline"), c.lines) << shape << " " << svg;
            EXPECT_EQ(countOf(drawn, "<circle"), c.dots) << shape << " " << svg;
        }
        EXPECT_EQ(svg.find("No responses in this period") != std::string::npos, c.empty) << svg;
    }
}

// A server without a response in the span (every check failed, or none yet): no scale from 0 to
// a made-up top, no hours or days, no names of lines; the words alone, in the box a chart takes.
TEST(ServerPage, AChartWithoutResponsesIsItsWordsAloneInTheSameBox)
{
    const std::int64_t from = kNow - 86400;
    const auto viewBox = [](const std::string& svg) {
        const std::size_t at = svg.find(" viewBox=\"");
        return at == std::string::npos ? std::string() : svg.substr(at, svg.find('"', at + 10) - at);
    };
    const std::vector<ResponsePoint> some{{from + 60, 0.05}, {from + 120, 0.07}};
    const std::string drawn = responseChartSvg(some, from, kNow, "t");
    ASSERT_NE(viewBox(drawn), "");
    ASSERT_NE(drawn.find("class=\"axis\""), std::string::npos) << drawn;
    const std::vector<LocationResponses> silentLines{{"frankfurt", {}}, {"moscow", {{from - 60, 0.05}}}};
    for (const std::string& svg : {responseChartSvg({}, from, kNow, "t"), responseChartSvg({}, kNow - 7 * 86400, kNow, "t"),
                                   responseLinesChartSvg(silentLines, from, kNow, "t")}) {
        EXPECT_EQ(countOf(svg, "No responses in this period"), 1u) << svg;
        EXPECT_EQ(svg.find("class=\"axis\""), std::string::npos) << svg;
        EXPECT_EQ(svg.find("class=\"grid\""), std::string::npos) << svg;
        EXPECT_EQ(svg.find("class=\"legend"), std::string::npos) << svg;
        EXPECT_EQ(svg.find(" ms<"), std::string::npos) << svg;
        EXPECT_EQ(viewBox(svg), viewBox(drawn)) << svg;
        if (testkit::haveXmllint()) {
            EXPECT_EQ(testkit::xmlProblems(svg), "") << svg;
        }
    }
}

TEST(ServerPage, ALinePerLocationInItsOwnColourNamedAboveOnOneScale)
{
    const std::int64_t from = kNow - 86400;
    const std::vector<LocationResponses> lines{
        {"frankfurt", {{from + 60, 0.01}, {from + 120, 0.012}}},
        {"são <paulo>", {{from + 60, 0.180}, {from + 120, 0.190}}},
        {"moscow", {{from + 90, 0.060}}},
        {"silent", {}},
    };
    const std::string svg = responseLinesChartSvg(lines, from, kNow, "chart");
    if (testkit::haveXmllint()) {
        EXPECT_EQ(testkit::xmlProblems(svg), "") << svg;
    }
    for (const char* shape : {"wide", "narrow"}) {
        const std::string drawn = drawing(svg, shape);
        EXPECT_EQ(countOf(drawn, "<polyline class=\"line c0\""), 1u) << svg;
        EXPECT_EQ(countOf(drawn, "<polyline class=\"line c1\""), 1u) << svg;
        EXPECT_EQ(countOf(drawn, "<circle class=\"dot c2\""), 1u) << svg;
    }
    // The names as the page's text, once for both drawings.
    EXPECT_EQ(countOf(svg, "<span class=\"legend"), 4u) << svg;
    EXPECT_NE(svg.find("<span class=\"legend c1\">são &lt;paulo&gt;</span>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">200 ms</text>"), std::string::npos) << svg; // the slowest line sets the scale
    EXPECT_EQ(svg.find("No responses"), std::string::npos) << svg;

    // One line alone is drawn as before: no name, no colour of its own.
    const std::string one = responseLinesChartSvg(std::span(lines.data(), 1), from, kNow, "chart");
    EXPECT_EQ(countOf(one, "class=\"legend"), 0u) << one;
    EXPECT_EQ(countOf(drawing(one, "wide"), "<polyline class=\"line\""), 1u) << one;

    // The page draws the locations' lines where they are given.
    ServerDetail detail = testkit::sampleDetail(testkit::sampleOverview(2, kNow).servers[1], 60, kNow);
    ASSERT_EQ(detail.summary.locations.size(), 3u);
    detail.summary.locations[2].check.location = "são paulo <br>";
    const std::string page = renderServerPage(detail, 60, kNow);
    EXPECT_EQ(countOf(page, "class=\"legend c2\""), 2u); // in both charts
    EXPECT_NE(page.find("<dt>são paulo &lt;br&gt;</dt>"), std::string::npos);
}

TEST(ServerPage, ChartScaleStartsAtZeroAndEndsRound)
{
    const std::int64_t from = kNow - 86400;
    const std::pair<double, std::string> cases[] = {
        {0.042, ">50 ms<"}, {0.12, ">200 ms<"}, {0.9, ">1000 ms<"}, {1.3, ">2000 ms<"}, {0.0001, ">0.1 ms<"}, {0.00045, ">0.5 ms<"},
    };
    for (const auto& [seconds, top] : cases) {
        const std::vector<ResponsePoint> points{{from + 100, seconds / 2}, {from + 160, seconds}};
        const std::string svg = responseChartSvg(points, from, kNow, "chart");
        EXPECT_NE(svg.find(">0 ms<"), std::string::npos);
        EXPECT_NE(svg.find(top), std::string::npos) << seconds << svg;
    }
}

TEST(ServerPage, TimeLabelsStandWhereTheirTimeIs)
{
    // kNow is 2026-12-15 07:05 UTC.
    struct Case {
        const char* shape;
        std::int64_t span;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"wide", 86400, {">08:00<", ">12:00<", ">16:00<", ">20:00<", ">00:00<", ">04:00<"}},
        // Dec 15, 7 h from the right end, would touch Dec 14 at a tablet's larger letters: left out.
        {"wide", 7 * 86400, {">Dec 09<", ">Dec 10<", ">Dec 11<", ">Dec 12<", ">Dec 13<", ">Dec 14<"}},
        // A phone's: fewer hours, and every other day.
        {"narrow", 86400, {">12:00<", ">18:00<", ">00:00<", ">06:00<"}},
        {"narrow", 7 * 86400, {">Dec 09<", ">Dec 11<", ">Dec 13<"}},
    };
    for (const Case& c : cases) {
        const std::string svg =
            drawing(responseChartSvg(oneResponseIn(kNow - c.span, kNow), kNow - c.span, kNow, "chart"), c.shape);
        std::size_t at = 0;
        for (const std::string& label : c.labels) {
            at = svg.find(label, at);
            ASSERT_NE(at, std::string::npos) << label << " in order, in " << svg;
        }
        EXPECT_EQ(countOf(svg, "<text class=\"axis\""), 5 + c.labels.size()) << svg; // 5 on the scale
    }
    // Midnight of Dec 12 stands 3 days, 16 h and 55 min from the left end of the 7 days, on the
    // plot that the scale's lines span.
    const std::string week =
        drawing(responseChartSvg(oneResponseIn(kNow - 7 * 86400, kNow), kNow - 7 * 86400, kNow, "chart"), "wide");
    double plotLeft = 0;
    double plotRight = 0;
    const std::size_t grid = week.find("<line class=\"grid\" x1=\"");
    ASSERT_NE(grid, std::string::npos) << week;
    ASSERT_EQ(std::sscanf(week.c_str() + grid, "<line class=\"grid\" x1=\"%lf\" y1=\"%*f\" x2=\"%lf\"", &plotLeft, &plotRight), 2)
        << week;
    const double x = plotLeft + (plotRight - plotLeft) * (3 * 86400.0 + 16 * 3600 + 55 * 60) / (7 * 86400.0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "x=\"%.1f\"", x);
    const std::size_t label = week.find(">Dec 12<");
    ASSERT_NE(label, std::string::npos);
    const std::size_t element = week.rfind("<text", label);
    EXPECT_NE(week.substr(element, label - element).find(expected), std::string::npos) << expected << " " << week;
}

TEST(ServerPage, TimeLabelsNeverRunIntoEachOther)
{
    // Midnight 1 h after the left end: its label, which stands inside the chart, would run into the
    // next day's; so in Russian, whose days are longer, whatever the hour.
    const std::int64_t from = 20800 * 86400 - 3600;
    const std::string english = responseChartSvg(oneResponseIn(from, from + 7 * 86400), from, from + 7 * 86400, "chart");
    EXPECT_EQ(english.find(">Dec 13<"), std::string::npos) << english;
    EXPECT_NE(english.find(">Dec 14<"), std::string::npos) << english;
    struct Shape {
        const char* name;
        const char* labelsY;
        double letter; // at the largest letters each is drawn with
    };
    for (const Shape shape : {Shape{"wide", "252.0", 15.6}, Shape{"narrow", "192.0", 9.6}}) {
        for (int hour = 0; hour < 24; ++hour) {
            const std::string russian = drawing(
                responseChartSvg(oneResponseIn(from + hour * 3600, from + hour * 3600 + 7 * 86400), from + hour * 3600,
                                 from + hour * 3600 + 7 * 86400, "chart", Texts(Language::Russian)),
                shape.name);
            const std::regex tick(std::string("x=\"([0-9.]+)\" y=\"") + shape.labelsY +
                                  "\" text-anchor=\"(start|middle|end)\">([^<]+)<");
            double lastRight = -1e9;
            int labels = 0;
            for (auto it = std::sregex_iterator(russian.begin(), russian.end(), tick); it != std::sregex_iterator(); ++it) {
                const double x = std::stod((*it)[1]);
                const double width = shape.letter * 7; // "14 дек." and its like: 7 letters
                const double left = (*it)[2] == "start" ? x : (*it)[2] == "end" ? x - width : x - width / 2;
                EXPECT_GE(left, lastRight) << shape.name << ", " << hour << " h: " << (*it)[3];
                lastRight = left + width;
                ++labels;
            }
            EXPECT_GE(labels, 3) << shape.name << ", " << hour << " h: " << russian;
        }
    }
}

// A phone's drawing of a day of checks each minute: at most two points a unit of its 400, the
// lowest and the highest, so that a lone slow answer still shows at its height.
TEST(ServerPage, ANarrowChartKeepsTheExtremesOfPointsCloserThanAUnit)
{
    const std::int64_t from = kNow - 86400;
    std::vector<ResponsePoint> points;
    for (std::int64_t time = from + 30; time < kNow; time += 60)
        points.push_back({time, time == from + 30 + 700 * 60 ? 0.9 : 0.05 + 0.01 * static_cast<double>(time % 7)});
    const std::string svg = responseChartSvg(points, from, kNow, "chart");
    for (const auto& [shape, most, spikeY] : {std::tuple{"wide", points.size(), "52.6"}, std::tuple{"narrow", std::size_t{800}, "28.0"}}) {
        const std::string drawn = drawing(svg, shape);
        ASSERT_EQ(countOf(drawn, "<polyline"), 1u) << drawn;
        const std::size_t start = drawn.find("points=\"") + 8;
        const std::string list = drawn.substr(start, drawn.find('"', start) - start);
        EXPECT_LE(countOf(list, ",") , most) << shape;
        EXPECT_GT(countOf(list, ","), most / 4) << shape;
        EXPECT_NE(list.find(std::string(",") + spikeY), std::string::npos) << shape << ": " << list;
    }
}

TEST(ServerPage, TimeLabelsNearAnEndStandInsideTheChart)
{
    // At 08:40 the 08:00 label stands 40 min from the right end: it must end there, not be cut
    // in half by the chart's edge, as on a phone, where the labels are larger.
    const std::int64_t to = kNow + 95 * 60;
    const std::string day = responseChartSvg(oneResponseIn(to - 86400, to), to - 86400, to, "chart");
    const std::size_t label = day.find(">08:00<");
    ASSERT_NE(label, std::string::npos) << day;
    const std::size_t element = day.rfind("<text", label);
    EXPECT_NE(day.substr(element, label - element).find("text-anchor=\"end\""), std::string::npos) << day;
}

TEST(ServerPage, IncidentsAndLogAreShownAsText)
{
    const StatusOverview overview = testkit::sampleOverview(30, kNow);
    ServerDetail detail = testkit::sampleDetail(overview.servers[23], 60, kNow); // down, hostile host
    detail.lastLog.push_back("Error message:\r");
    detail.lastLog.push_back("</pre><script>alert(3)</script>");
    const std::string page = renderServerPage(detail, 60, kNow);

    EXPECT_EQ(countOf(page, "<script"), 0u);
    EXPECT_EQ(countOf(page, "<img"), 0u);
    EXPECT_EQ(countOf(page, " style="), 0u);
    EXPECT_EQ(countOf(page, "<svg class=\"chart wide\""), 2u);
    EXPECT_EQ(countOf(page, "<svg class=\"chart narrow\""), 2u);
    EXPECT_EQ(countOf(page, "<tr><td data-label=\"Start\">"), 3u);
    // The open incident has no end; its length runs to now.
    EXPECT_NE(page.find("<td data-label=\"End\">ongoing</td><td data-label=\"Length\">2 h 17 min</td>"),
              std::string::npos);
    EXPECT_NE(page.find("connection timed out &lt;after 5 s&gt; &amp; &quot;no answer&quot;"), std::string::npos);
    EXPECT_NE(page.find("<td data-label=\"Length\">12 min</td>"), std::string::npos);
    EXPECT_NE(page.find("&lt;/pre&gt;&lt;script&gt;alert(3)&lt;/script&gt;\n</pre>"), std::string::npos);
    EXPECT_NE(page.find("Checking status of the Lineage II server on host &quot;&lt;img src=x"), std::string::npos);
    EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"60\">"), std::string::npos);
    EXPECT_EQ(countOf(page, "<i title=\"") + countOf(page, "<i class=\""), 90u);
}

TEST(ServerPage, HistoryUnavailableInPlaceOfChartsAndIncidents)
{
    ServerDetail detail;
    detail.summary = testkit::sampleOverview(1, kNow).servers.front();
    detail.historyUnavailable = true;
    const std::string page = renderServerPage(detail, 60, kNow);
    EXPECT_EQ(countOf(page, "History unavailable: the response times could not be read."), 2u);
    EXPECT_NE(page.find("History unavailable: the incidents could not be read."), std::string::npos);
    EXPECT_EQ(page.find("No incidents recorded."), std::string::npos);
    EXPECT_EQ(page.find("No responses in this period"), std::string::npos);
    EXPECT_EQ(countOf(page, "<svg"), 0u);
}

// Latencies under a millisecond are drawn where they are, not on the 1 ms line: a scale below
// 1 ms and labels with the digits it needs.
TEST(ServerPage, SubMillisecondLatencyIsDrawnWhereItIs)
{
    const std::int64_t from = kNow - 86400;
    const std::vector<ResponsePoint> points{{from + 100, 0.00045}, {from + 160, 0.00046}, {from + 220, 0.00044}};
    const std::string svg = responseChartSvg(points, from, kNow, "t");
    EXPECT_NE(svg.find(">0.5 ms<"), std::string::npos) << svg;
    EXPECT_EQ(svg.find(">1 ms<"), std::string::npos) << svg;
    // 0.45 ms of a 0.5 ms scale: nine tenths of the plot's height up from its bottom (34 + 186).
    const std::size_t points_ = svg.find("points=\"");
    ASSERT_NE(points_, std::string::npos) << svg;
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(svg.c_str() + points_ + 8, "%lf,%lf", &x, &y), 2) << svg;
    EXPECT_NEAR(y, 34 + 186 * (1 - 0.45 / 0.5), 0.11) << svg;
}

TEST(ServerPage, WithoutHistoryItSaysSo)
{
    // Only slug and name are set. Both charts are still drawn, each with its own notice, so the
    // page keeps its layout before the first check.
    ServerDetail detail;
    detail.summary.slug = "new";
    detail.summary.name = "New";
    const std::string page = renderServerPage(detail, 5, kNow);
    EXPECT_NE(page.find("No incidents recorded."), std::string::npos);
    EXPECT_NE(page.find("Not checked yet."), std::string::npos);
    EXPECT_EQ(countOf(page, "No responses in this period"), 2u);
}

TEST(ServerPage, InTheLanguageAskedWithTheChecksOwnWordsMarkedEnglish)
{
    const StatusOverview overview = testkit::sampleOverview(40, kNow);
    const ServerDetail detail = testkit::sampleDetail(overview.servers[23], 60, kNow);
    ASSERT_FALSE(detail.incidents.empty());
    const std::string page = renderServerPage(detail, 60, kNow, Texts(Language::Russian, true));
    EXPECT_NE(page.find("<html lang=\"ru\">"), std::string::npos);
    EXPECT_NE(page.find("<h2>Сбои</h2>"), std::string::npos);
    EXPECT_NE(page.find("<th>Начало</th>"), std::string::npos);
    EXPECT_NE(page.find("data-label=\"Причина\""), std::string::npos);
    EXPECT_NE(page.find("<pre class=\"log\" lang=\"en\">"), std::string::npos);
    EXPECT_NE(page.find(": <span lang=\"en\">" + escapeHtml(detail.incidents.front().reason) + "</span>"), std::string::npos);
    EXPECT_NE(page.find("<h1><a href=\"/?lang=ru\">Состояние серверов</a></h1>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"/server/" + overview.servers[23].slug + "?lang=es\" hreflang=\"es\""), std::string::npos);
    EXPECT_EQ(page.find("Incidents"), std::string::npos);
    EXPECT_EQ(page.find("Response time"), std::string::npos);
    // In English, as it always was: no language marks.
    const std::string english = renderServerPage(detail, 60, kNow);
    EXPECT_NE(english.find("<pre class=\"log\">"), std::string::npos);
    EXPECT_EQ(english.find("<span lang=\"en\">"), std::string::npos);
}

} // namespace
} // namespace quellary::status
