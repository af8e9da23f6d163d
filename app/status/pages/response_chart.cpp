#include "app/status/pages/response_chart.h"

#include "app/status/pages/markup_escape.h"
#include "app/status/pages/page_format.h"
#include "app/status/language/local_formats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace quellary::status {
namespace {

// Each chart is drawn twice, and the stylesheet shows one: wide, about 1:1 on a desktop, where the
// texts grow on a tablet's narrower screen (so that it leaves room for them), and narrow for a phone,
// with fewer and larger labels. The millisecond labels stand left of the plot, which starts where
// the longest of them ends, so that no line crosses them.
struct ChartShape {
    const char* name; // the stylesheet's class
    double width, height;
    double top, bottom; // room for the top label's upper half; for the time labels
    double widestLetter; // an axis letter's width, about, at the largest letters it is drawn with (0.6 em)
    double labelLetter; // the same for a millisecond label, whose digits and "ms" are wider: 0.66 em
    double edgeRoom; // half a time label's width
    double mostTimeLabels;
    double column; // points closer than this along x are drawn as their lowest and highest; 0: all
};
// Wide: at a tablet's 26 units a letter; narrow: 16 units, 12.5 px on a 360 px phone.
constexpr ChartShape kWide{"wide", 960, 260, 34, 40, 15.6, 17.2, 48, 7, 0};
// The narrow one, under a pixel a unit, keeps two points a unit: a day of checks each minute
// costs half the bytes, and its peaks stay.
constexpr ChartShape kNarrow{"narrow", 400, 200, 12, 28, 9.6, 10.6, 30, 4, 1};
constexpr double kLabelGap = 8; // between a millisecond label and the plot
constexpr double kRight = 2;
// Lines of locations take these colours in turn (the stylesheet's c0, c1, ...).
constexpr std::size_t kLineColours = 4;

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A round top for the scale in milliseconds: 1, 2 or 5 times a power of ten, at least max; below
// 1 ms too, so that a server that answers in 0.45 ms is not drawn flat along the bottom.
double scaleTop(double maxMs)
{
    const double step = std::pow(10.0, std::floor(std::log10(maxMs)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (step * factor >= maxMs)
            return step * factor;
    }
    return step * 10;
}

// Hours between time labels: at most so many across the span.
std::int64_t tickHours(double span, double most)
{
    for (const std::int64_t hours : {1, 2, 3, 4, 6, 12}) {
        if (span / (hours * 3600.0) <= most)
            return hours;
    }
    return 24;
}

// The first multiple of step at or after time.
std::int64_t firstMultipleFrom(std::int64_t time, std::int64_t step)
{
    const std::int64_t below = time - ((time % step) + step) % step;
    return below == time ? time : below + step;
}

std::size_t codePoints(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The scale's label for value, in the language's decimal mark and unit.
std::string millisecondLabel(double value, Language language)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    std::string label = text;
    if (const std::size_t point = label.find('.'); point != std::string::npos && language != Language::English)
        label[point] = ',';
    label += unitSpace(language);
    label += language == Language::Russian ? "мс" : "ms";
    return label;
}

std::string tickLabel(std::int64_t time, bool days, Language language)
{
    if (days)
        return dayAndMonthText((time >= 0 ? time : time - 86399) / 86400, language);
    const std::tm parts = utcParts(time);
    char text[24];
    std::strftime(text, sizeof text, "%H:%M", &parts);
    return text;
}

struct Point {
    double x, y;
};

// Of each run of points within one column, the lowest and the highest, in their order.
std::vector<Point> lowestAndHighestByColumn(const std::vector<Point>& points, double column)
{
    std::vector<Point> kept;
    for (std::size_t first = 0; first < points.size();) {
        const double columnOf = std::floor(points[first].x / column);
        std::size_t end = first, low = first, high = first;
        for (; end < points.size() && std::floor(points[end].x / column) == columnOf; ++end) {
            if (points[end].y > points[low].y)
                low = end; // y grows downwards
            if (points[end].y < points[high].y)
                high = end;
        }
        kept.push_back(points[std::min(low, high)]);
        if (low != high)
            kept.push_back(points[std::max(low, high)]);
        first = end;
    }
    return kept;
}

// The lines' points within the span, each line's sorted by time, and the slowest of them in ms.
struct InSpan {
    std::vector<std::vector<ResponsePoint>> lines;
    double maxMs = 0;
    bool any = false;
};

InSpan pointsInSpan(std::span<const LocationResponses> lines, std::int64_t from, std::int64_t to)
{
    InSpan result;
    for (const LocationResponses& line : lines) {
        std::vector<ResponsePoint>& inSpan = result.lines.emplace_back();
        for (const ResponsePoint& point : line.points) {
            if (point.time < from || point.time > to || !std::isfinite(point.seconds) || point.seconds < 0)
                continue;
            inSpan.push_back(point);
            result.maxMs = std::max(result.maxMs, point.seconds * 1000.0);
        }
        std::sort(inSpan.begin(), inSpan.end(),
                  [](const ResponsePoint& a, const ResponsePoint& b) { return a.time < b.time; });
        result.any = result.any || !inSpan.empty();
    }
    return result;
}

std::string svgStart(const ChartShape& shape, std::string_view title)
{
    std::string svg = "<svg class=\"chart ";
    svg += shape.name;
    svg += "\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
    svg += number(shape.width) + " " + number(shape.height) + "\" role=\"img\" aria-label=\"";
    svg += escapeHtml(title);
    svg += "\"><title>";
    svg += escapeHtml(title);
    svg += "</title>";
    return svg;
}

void drawChart(std::string& svg, const ChartShape& shape, const InSpan& inSpan, std::size_t lineCount,
               const std::vector<std::string>& scaleLabels, double top, std::int64_t from, std::int64_t to,
               Language language)
{
    const double span = static_cast<double>(to - from);
    const double plotHeight = shape.height - shape.top - shape.bottom;
    std::size_t longest = 0;
    for (const std::string& label : scaleLabels)
        longest = std::max(longest, codePoints(label));
    const double plotLeft = shape.labelLetter * static_cast<double>(longest) + kLabelGap;
    const double plotRight = shape.width - kRight;
    const double plotWidth = plotRight - plotLeft;
    for (std::size_t i = 0; i < scaleLabels.size(); ++i) {
        const double y = shape.top + plotHeight * (1.0 - static_cast<double>(i) / (scaleLabels.size() - 1));
        svg += "<line class=\"grid\" x1=\"" + number(plotLeft) + "\" y1=\"" + number(y) + "\" x2=\"" +
            number(plotRight) + "\" y2=\"" + number(y) + "\"/>";
        svg += "<text class=\"axis\" x=\"" + number(plotLeft - kLabelGap) + "\" y=\"" + number(y) +
            "\" text-anchor=\"end\" dominant-baseline=\"central\">" + scaleLabels[i] + "</text>";
    }
    // Time along the bottom, where its label says: each midnight (UTC) of a span of days, else
    // every few whole hours.
    const bool days = span > 2 * 86400.0;
    const std::int64_t step = days ? 86400 : tickHours(span, shape.mostTimeLabels) * 3600;
    // A label that would run into the one before it (at the largest letters) is left out; but the
    // one at the left end, standing inside the chart, gives way to the whole day after it.
    struct Tick {
        double x, left, right;
        const char* anchor;
        std::string label;
    };
    std::vector<Tick> ticks;
    for (std::int64_t time = firstMultipleFrom(from, step); time <= to; time += step) {
        const double x = plotLeft + plotWidth * static_cast<double>(time - from) / span;
        // A label near an end stands inside the chart.
        const char* anchor = x < plotLeft + shape.edgeRoom ? "start" : (x > plotRight - shape.edgeRoom ? "end" : "middle");
        std::string label = tickLabel(time, days, language);
        const double width = shape.widestLetter * static_cast<double>(codePoints(label));
        const double left = anchor[0] == 's' ? x : anchor[0] == 'e' ? x - width : x - width / 2;
        if (!ticks.empty() && left < ticks.back().right + 4) {
            if (ticks.size() != 1 || ticks.front().anchor[0] != 's')
                continue;
            ticks.pop_back();
        }
        ticks.push_back({x, left, left + width, anchor, std::move(label)});
    }
    for (const Tick& tick : ticks) {
        svg += "<text class=\"axis\" x=\"" + number(tick.x) + "\" y=\"" + number(shape.height - 8) +
            "\" text-anchor=\"" + tick.anchor + "\">" + tick.label + "</text>";
    }

    for (std::size_t index = 0; index < inSpan.lines.size(); ++index) {
        const std::vector<ResponsePoint>& points = inSpan.lines[index];
        if (points.empty())
            continue;
        // Colours by place in the list: the stylesheet has kLineColours of them.
        const std::string colour = lineCount > 1 ? " c" + std::to_string(index % kLineColours) : std::string();
        const double gap = span / 48.0;
        std::vector<Point> segment;
        const auto flush = [&] {
            if (shape.column > 0)
                segment = lowestAndHighestByColumn(segment, shape.column);
            if (segment.size() > 1) {
                svg += "<polyline class=\"line" + colour + "\" points=\"";
                for (std::size_t i = 0; i < segment.size(); ++i)
                    svg += (i ? " " : "") + number(segment[i].x) + "," + number(segment[i].y);
                svg += "\"/>";
            } else if (segment.size() == 1) { // a point without neighbours would draw nothing as a line
                svg += "<circle class=\"dot" + colour + "\" cx=\"" + number(segment[0].x) + "\" cy=\"" +
                    number(segment[0].y) + "\" r=\"2\"/>";
            }
            segment.clear();
        };
        std::int64_t previous = points.front().time;
        for (const ResponsePoint& point : points) {
            if (static_cast<double>(point.time - previous) > gap)
                flush();
            previous = point.time;
            segment.push_back({plotLeft + plotWidth * static_cast<double>(point.time - from) / span,
                               shape.top + plotHeight * (1.0 - point.seconds * 1000.0 / top)});
        }
        flush();
    }
    svg += "</svg>";
}

} // namespace

std::string responseChartSvg(std::span<const ResponsePoint> points, std::int64_t from, std::int64_t to,
                             std::string_view title, const Texts& texts)
{
    const LocationResponses line{std::string(), std::vector<ResponsePoint>(points.begin(), points.end())};
    return responseLinesChartSvg(std::span(&line, 1), from, to, title, texts);
}

std::string responseLinesChartSvg(std::span<const LocationResponses> lines, std::int64_t from, std::int64_t to,
                                  std::string_view title, const Texts& texts)
{
    const Language language = texts.language();
    if (to <= from)
        to = from + 1;
    const InSpan inSpan = pointsInSpan(lines, from, to);

    // Nothing to measure: the boxes alone, so that the page keeps its layout, and the words over
    // them as the page's own text, which does not shrink with the chart on a narrow screen.
    if (!inSpan.any) {
        return "<div class=\"chart-frame\">" + svgStart(kWide, title) + "</svg>" + svgStart(kNarrow, title) +
            "</svg><p class=\"empty\">" + escapeHtml(texts.tr("No responses in this period")) + "</p></div>";
    }

    // The scale: five lines across, from 0 to a round top.
    const double top = scaleTop(std::max(inSpan.maxMs, 0.01)); // 0.01 ms: a line of zeros still has a scale
    std::vector<std::string> scaleLabels;
    std::size_t longest = 0;
    for (int i = 0; i <= 4; ++i) {
        scaleLabels.push_back(millisecondLabel(top * i / 4.0, language));
        longest = std::max(longest, codePoints(scaleLabels.back()));
    }
    // The names of several lines, each in its line's colour, as the page's text: above the plot of
    // the wide chart (where the frame's class says it starts), above the narrow one on a phone.
    std::string chart = "<div class=\"chart-frame from" + std::to_string(std::clamp<std::size_t>(longest, 4, 8)) + "\">";
    if (lines.size() > 1) {
        chart += "<p class=\"legends\">";
        for (std::size_t index = 0; index < lines.size(); ++index) {
            chart += "<span class=\"legend c" + std::to_string(index % kLineColours) + "\">";
            chart += escapeHtml(lines[index].location);
            chart += "</span>";
        }
        chart += "</p>";
    }
    chart += svgStart(kWide, title);
    drawChart(chart, kWide, inSpan, lines.size(), scaleLabels, top, from, to, language);
    chart += svgStart(kNarrow, title);
    drawChart(chart, kNarrow, inSpan, lines.size(), scaleLabels, top, from, to, language);
    chart += "</div>";
    return chart;
}

} // namespace quellary::status
