/*
 * Turns one server's summary into a small badge in two steps: a face function picks the words and
 * the colour, then badgeSvg draws them without knowing which figure they stand for. The three
 * badge functions chain these steps, while shieldsEndpointJson writes the status face as JSON and
 * draws nothing. No state is kept between calls. A face holds unescaped text, so escaping is left
 * to whatever writes it out.
 */
#include "app/status/pages/badges.h"

#include "app/status/pages/markup_escape.h"
#include "app/status/pages/page_format.h"
#include "report/json_writer.h"

#include <cmath>
#include <cstdio>

namespace quellary::status {
namespace {

constexpr const char* kGreen = "#2ea44f";
constexpr const char* kLime = "#97ca00";
constexpr const char* kYellow = "#dfb317";
constexpr const char* kRed = "#e05d44";
constexpr const char* kGrey = "#9f9f9f";

// The width of text in 11 px Verdana, roughly, in pixels: enough to size a badge's halves.
double textWidth(std::string_view text)
{
    double width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: its character was counted at its lead byte
        // A character beyond ASCII counts as 8 px whatever its script, once at its lead byte, so
        // the two bytes of "é" add 8 and not 16.
        if (c >= 0x80)
            width += 8.0;
        else if (c == ' ')
            width += 3.9;
        else if (std::string_view("il.,:;'|!()[]").find(static_cast<char>(c)) != std::string_view::npos)
            width += 3.8;
        else if (c == '%' || c == 'm' || c == 'w' || c == 'M' || c == 'W')
            width += 10.0;
        else if (c >= 'A' && c <= 'Z')
            width += 7.5;
        else
            width += 6.8;
    }
    return width;
}

std::string number(double value)
{
    char text[32];
    // Without decimals there is no decimal separator, so the locale in force cannot put a comma
    // into an SVG attribute.
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

} // namespace

BadgeFace statusFace(const ServerSummary& server, const Texts& texts)
{
    const StateFacts& facts = stateFacts(server.state);
    return {texts.tr("status"), texts.tr(facts.badgeWords.data()), std::string(facts.badgeColor)};
}

BadgeFace uptimeFace(const ServerSummary& server, UptimePeriod period, const Texts& texts)
{
    // The face for a missing figure is built first and returned unchanged when there is nothing to
    // show. historyUnavailable only picks the wording of that fallback; a figure that is present
    // still replaces it.
    BadgeFace face{texts.tr("uptime {1}", {texts.tr(periodName(period).data())}),
                   server.historyUnavailable ? texts.tr("unavailable") : texts.tr("no data"), kGrey};
    const std::optional<double>& uptime = server.uptime[static_cast<std::size_t>(period)];
    // A NaN would fail each comparison below and come out red, so it keeps the grey face instead.
    if (!uptime || !std::isfinite(*uptime))
        return face;
    face.message = percentText(uptime, true, texts.language());
    // The bounds apply to the ratio itself and not to the printed percentage: 0.9995 is green,
    // 0.995 lime, 0.96 yellow and 0.94 red.
    face.color = *uptime >= 0.999 ? kGreen : *uptime >= 0.99 ? kLime : *uptime >= 0.95 ? kYellow : kRed;
    return face;
}

BadgeFace responseFace(const ServerSummary& server, const Texts& texts)
{
    BadgeFace face{texts.tr("response"), texts.tr("no data"), kGrey};
    if (!server.latencySeconds || !std::isfinite(*server.latencySeconds))
        return face;
    face.message = latencyText(server.latencySeconds, texts.language());
    // Both bounds are exclusive: exactly 0.2 s is already yellow, and exactly 1.0 s is red.
    face.color = *server.latencySeconds < 0.2 ? kGreen : *server.latencySeconds < 1.0 ? kYellow : kRed;
    return face;
}

std::string badgeSvg(const BadgeFace& face)
{
    // Each half is rounded before the two are added, so the printed widths sum to the whole with
    // no gap or overlap. For "status" and "up", 6 × 6.8 + 12 = 52.8 gives 53 and 2 × 6.8 + 12 =
    // 25.6 gives 26, so the badge is 79 wide.
    const double labelWidth = std::round(textWidth(face.label) + 12);
    const double messageWidth = std::round(textWidth(face.message) + 12);
    const double width = labelWidth + messageWidth;
    const std::string label = escapeHtml(face.label);
    const std::string message = escapeHtml(face.message);
    const std::string title = escapeHtml(face.label + ": " + face.message);
    const std::string color = escapeHtml(face.color);

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) +
        "\" height=\"20\" role=\"img\" aria-label=\"" + title + "\"><title>" + title + "</title>";
    svg += "<linearGradient id=\"s\" x2=\"0\" y2=\"100%\"><stop offset=\"0\" stop-color=\"#bbb\" "
           "stop-opacity=\".1\"/><stop offset=\"1\" stop-opacity=\".1\"/></linearGradient>";
    svg += "<clipPath id=\"r\"><rect width=\"" + number(width) + "\" height=\"20\" rx=\"3\" fill=\"#fff\"/></clipPath>";
    svg += "<g clip-path=\"url(#r)\"><rect width=\"" + number(labelWidth) + "\" height=\"20\" fill=\"#555\"/>";
    svg += "<rect x=\"" + number(labelWidth) + "\" width=\"" + number(messageWidth) + "\" height=\"20\" fill=\"" +
        color + "\"/>";
    svg += "<rect width=\"" + number(width) + "\" height=\"20\" fill=\"url(#s)\"/></g>";
    svg += "<g fill=\"#fff\" text-anchor=\"middle\" font-family=\"Verdana,Geneva,DejaVu Sans,sans-serif\" "
           "font-size=\"11\">";
    // Draws the text twice, first a faint dark shadow one pixel lower and then the white text,
    // because SVG paints later elements over earlier ones. The argument must already be escaped.
    const auto text = [&](double centre, const std::string& escaped) {
        svg += "<text x=\"" + number(centre) + "\" y=\"15\" fill=\"#010101\" fill-opacity=\".3\">" + escaped +
            "</text><text x=\"" + number(centre) + "\" y=\"14\">" + escaped + "</text>";
    };
    text(labelWidth / 2, label);
    text(labelWidth + messageWidth / 2, message);
    svg += "</g></svg>\n";
    return svg;
}

std::string statusBadge(const ServerSummary& server, const Texts& texts)
{
    return badgeSvg(statusFace(server, texts));
}

std::string uptimeBadge(const ServerSummary& server, UptimePeriod period, const Texts& texts)
{
    return badgeSvg(uptimeFace(server, period, texts));
}

std::string responseBadge(const ServerSummary& server, const Texts& texts)
{
    return badgeSvg(responseFace(server, texts));
}

std::string shieldsEndpointJson(const ServerSummary& server, int cacheSeconds, bool labelWithName, const Texts& texts)
{
    const BadgeFace face = statusFace(server, texts);
    std::string text;
    JsonWriter json(text, JsonEscaping::ForMarkup);
    json.beginObject();
    json.key("schemaVersion");
    json.number(1);
    json.key("label");
    json.string(labelWithName ? server.name : face.label);
    json.key("message");
    json.string(face.message);
    json.key("color");
    json.string(face.color);
    json.key("cacheSeconds");
    // A negative interval is written as 0.
    json.number(cacheSeconds < 0 ? 0 : cacheSeconds);
    json.endObject();
    return text;
}

} // namespace quellary::status
