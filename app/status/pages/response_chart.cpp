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

// Sized to be drawn about 1:1 on a desktop; on a phone the stylesheet makes its texts larger.
// The millisecond labels stand left of the plot, which starts where the longest of them ends, so
// that no line crosses them.
constexpr double kWidth = 960;
constexpr double kHeight = 260;
constexpr double kLabelGap = 8; // between a millisecond label and the plot
constexpr double kRight = 2;
constexpr double kTop = 34;
constexpr double kBottom = 40; // room for the time labels
constexpr double kEdgeRoom = 48; // half a time label's width on a phone, where the labels are larger
// Lines of locations take these colours in turn (the stylesheet's c0, c1, ...).
constexpr std::size_t kLineColours = 4;
constexpr double kLegendStep = 180; // between the names of the lines, along the top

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

// Hours between time labels: about six across the span.
std::int64_t tickHours(double span)
{
    for (const std::int64_t hours : {1, 2, 3, 4, 6, 12}) {
        if (span / (hours * 3600.0) <= 7)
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

// An axis letter's width, about, in the chart's units at a phone's 26 px (0.6 em).
constexpr double kWidestLetter = 15.6;
// The same for a millisecond label, whose digits and "ms" are wider than the average letter: 0.66 em.
constexpr double kLabelLetter = 17.2;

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
    const double span = static_cast<double>(to - from);
    const double plotHeight = kHeight - kTop - kBottom;

    std::vector<std::vector<ResponsePoint>> inSpans;
    double maxMs = 0;
    bool anyInSpan = false;
    for (const LocationResponses& line : lines) {
        std::vector<ResponsePoint>& inSpan = inSpans.emplace_back();
        for (const ResponsePoint& point : line.points) {
            if (point.time < from || point.time > to || !std::isfinite(point.seconds) || point.seconds < 0)
                continue;
            inSpan.push_back(point);
            maxMs = std::max(maxMs, point.seconds * 1000.0);
        }
        anyInSpan = anyInSpan || !inSpan.empty();
    }

    std::string svg = "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
    svg += number(kWidth) + " " + number(kHeight) + "\" role=\"img\" aria-label=\"";
    svg += escapeHtml(title);
    svg += "\"><title>";
    svg += escapeHtml(title);
    svg += "</title>";

    // Nothing to measure: the box alone, so that the page keeps its layout, and the words over it
    // as the page's own text, which does not shrink with the chart on a narrow screen.
    if (!anyInSpan) {
        return "<div class=\"chart-frame\">" + svg + "</svg><p class=\"empty\">" +
            escapeHtml(texts.tr("No responses in this period")) + "</p></div>";
    }

    // The scale: four lines across, labelled in milliseconds left of the plot, which starts after
    // the longest label (at a phone's larger letters).
    const double top = scaleTop(std::max(maxMs, 0.01)); // 0.01 ms: a line of zeros still has a scale
    std::vector<std::string> scaleLabels;
    std::size_t longest = 0;
    for (int i = 0; i <= 4; ++i) {
        scaleLabels.push_back(millisecondLabel(top * i / 4.0, language));
        longest = std::max(longest, codePoints(scaleLabels.back()));
    }
    const double plotLeft = kLabelLetter * static_cast<double>(longest) + kLabelGap;
    const double plotWidth = kWidth - plotLeft - kRight;
    for (int i = 0; i <= 4; ++i) {
        const double y = kTop + plotHeight * (1.0 - i / 4.0);
        svg += "<line class=\"grid\" x1=\"" + number(plotLeft) + "\" y1=\"" + number(y) + "\" x2=\"" +
            number(kWidth - kRight) + "\" y2=\"" + number(y) + "\"/>";
        svg += "<text class=\"axis\" x=\"" + number(plotLeft - kLabelGap) + "\" y=\"" + number(y) +
            "\" text-anchor=\"end\" dominant-baseline=\"central\">" + scaleLabels[static_cast<std::size_t>(i)] + "</text>";
    }
    // Time along the bottom, where its label says: each midnight (UTC) of a span of days, else
    // every few whole hours.
    const bool days = span > 2 * 86400.0;
    const std::int64_t step = days ? 86400 : tickHours(span) * 3600;
    // A label that would run into the one before it (at a phone's larger letters) is left out; but
    // the one at the left end, standing inside the chart, gives way to the whole day after it.
    struct Tick {
        double x, left, right;
        const char* anchor;
        std::string label;
    };
    std::vector<Tick> ticks;
    for (std::int64_t time = firstMultipleFrom(from, step); time <= to; time += step) {
        const double x = plotLeft + plotWidth * static_cast<double>(time - from) / span;
        // A label near an end stands inside the chart.
        const char* anchor = x < plotLeft + kEdgeRoom ? "start" : (x > kWidth - kRight - kEdgeRoom ? "end" : "middle");
        std::string label = tickLabel(time, days, language);
        const double width = kWidestLetter * static_cast<double>(codePoints(label));
        const double left = anchor[0] == 's' ? x : anchor[0] == 'e' ? x - width : x - width / 2;
        if (!ticks.empty() && left < ticks.back().right + 4) {
            if (ticks.size() != 1 || ticks.front().anchor[0] != 's')
                continue;
            ticks.pop_back();
        }
        ticks.push_back({x, left, left + width, anchor, std::move(label)});
    }
    for (const Tick& tick : ticks) {
        svg += "<text class=\"axis\" x=\"" + number(tick.x) + "\" y=\"" + number(kHeight - 8) + "\" text-anchor=\"" +
            tick.anchor + "\">" + tick.label + "</text>";
    }

    for (std::size_t index = 0; index < inSpans.size(); ++index) {
        std::vector<ResponsePoint>& inSpan = inSpans[index];
        // Colours by place in the list: the stylesheet has kLineColours of them.
        const std::string colour = lines.size() > 1 ? " c" + std::to_string(index % kLineColours) : std::string();
        if (lines.size() > 1) {
            // Named along the top, each in its line's colour.
            svg += "<text class=\"legend" + colour + "\" x=\"" +
                number(plotLeft + 2 + kLegendStep * static_cast<double>(index)) + "\" y=\"14\">";
            svg += escapeHtml(lines[index].location);
            svg += "</text>";
        }
        if (inSpan.empty())
            continue;
        std::sort(inSpan.begin(), inSpan.end(),
                  [](const ResponsePoint& a, const ResponsePoint& b) { return a.time < b.time; });
        const double gap = span / 48.0;
        std::string line;
        std::string lonePoint; // a point without neighbours would draw nothing as a line
        int pointsInLine = 0;
        std::int64_t previous = inSpan.front().time;
        const auto flush = [&] {
            if (pointsInLine > 1)
                svg += "<polyline class=\"line" + colour + "\" points=\"" + line + "\"/>";
            else if (pointsInLine == 1)
                svg += "<circle class=\"dot" + colour + "\" " + lonePoint + " r=\"2\"/>";
            line.clear();
            pointsInLine = 0;
        };
        for (const ResponsePoint& point : inSpan) {
            if (static_cast<double>(point.time - previous) > gap)
                flush();
            previous = point.time;
            const double x = plotLeft + plotWidth * static_cast<double>(point.time - from) / span;
            const double y = kTop + plotHeight * (1.0 - point.seconds * 1000.0 / top);
            if (!line.empty())
                line += ' ';
            line += number(x) + "," + number(y);
            lonePoint = "cx=\"" + number(x) + "\" cy=\"" + number(y) + "\"";
            ++pointsInLine;
        }
        flush();
    }
    svg += "</svg>";
    return svg;
}

} // namespace quellary::status
