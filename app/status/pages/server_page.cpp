#include "app/status/pages/server_page.h"

#include "app/status/pages/markup_escape.h"
#include "app/status/pages/page_format.h"
#include "app/status/pages/page_parts.h"
#include "app/status/pages/response_chart.h"

namespace quellary::status {
namespace {

constexpr std::int64_t kDay = 86400;

void appendIncidents(std::string& page, const ServerDetail& detail, std::int64_t now)
{
    page += "<section class=\"card\" id=\"incidents\"><h2>Incidents</h2>";
    if (detail.historyUnavailable) {
        page += "<p class=\"none unavailable\">History unavailable: the incidents could not be read.</p></section>\n";
        return;
    }
    if (detail.incidents.empty()) {
        page += "<p class=\"none\">No incidents recorded.</p></section>\n";
        return;
    }
    page += "<table class=\"incidents\"><thead><tr><th>Start</th><th>End</th><th>Length</th><th>Reason</th>"
            "</tr></thead><tbody>";
    for (const Incident& incident : detail.incidents) {
        const std::int64_t end = incident.end.value_or(now);
        page += "<tr><td data-label=\"Start\">";
        page += escapeHtml(timeText(incident.start));
        page += "</td><td data-label=\"End\">";
        page += incident.end ? escapeHtml(timeText(*incident.end)) : std::string("ongoing");
        page += "</td><td data-label=\"Length\">";
        page += escapeHtml(durationText(end - incident.start));
        page += "</td><td data-label=\"Reason\"><span class=\"";
        page += stateFacts(incident.state).cssClass;
        page += "\">";
        page += stateFacts(incident.state).words;
        page += "</span>";
        if (!incident.reason.empty()) {
            page += ": ";
            page += escapeHtml(incident.reason);
        }
        page += "</td></tr>";
    }
    page += "</tbody></table></section>\n";
}

void appendLog(std::string& page, const ServerDetail& detail)
{
    page += "<section class=\"card\" id=\"log\"><h2>Last check</h2>";
    if (detail.lastLog.empty()) {
        page += "<p class=\"none\">Not checked yet.</p></section>\n";
        return;
    }
    page += "<pre class=\"log\">";
    for (const std::string& line : detail.lastLog) {
        page += escapeHtml(line);
        page += '\n';
    }
    page += "</pre></section>\n";
}

} // namespace

std::string renderServerPage(const ServerDetail& detail, int intervalSeconds, std::int64_t now)
{
    const ServerSummary& server = detail.summary;
    std::string page;
    page.reserve(16384);
    appendPageStart(page, server.name + " · Server status", intervalSeconds);
    page += "<header class=\"top\"><h1><a href=\"/\">Server status</a></h1><span class=\"updated\">Checked every ";
    page += std::to_string(intervalSeconds);
    page += " s</span></header>\n";

    page += "<section class=\"card server-head\"><div class=\"row\"><div class=\"name\">";
    page += escapeHtml(server.name);
    page += "<span class=\"host\">";
    page += escapeHtml(server.host);
    if (!server.group.empty()) {
        page += " · ";
        page += escapeHtml(server.group);
    }
    page += "</span></div>";
    appendStateBadge(page, server.state);
    page += "</div>";
    appendFacts(page, server);
    if (server.lastCheck) {
        page += "<dl class=\"facts\"><div><dt>Last check</dt><dd>";
        page += escapeHtml(timeText(*server.lastCheck));
        page += "</dd></div></dl>";
    }
    appendUptime(page, server);
    appendDayBar(page, server);
    page += "</section>\n";

    const auto chart = [&](std::span<const ResponsePoint> points, std::int64_t span, std::string_view title) {
        if (detail.historyUnavailable)
            page += "<p class=\"none unavailable\">History unavailable: the response times could not be read.</p>";
        else
            page += responseChartSvg(points, now - span, now, title);
    };
    page += "<section class=\"card\" id=\"response-day\"><h2>Response time, 24 hours</h2>";
    chart(detail.responsesDay, kDay, "Response time over the last 24 hours");
    page += "</section>\n<section class=\"card\" id=\"response-week\"><h2>Response time, 7 days</h2>";
    chart(detail.responsesWeek, 7 * kDay, "Response time over the last 7 days");
    page += "</section>\n";

    appendIncidents(page, detail, now);
    appendLog(page, detail);
    appendPageEnd(page, now, std::string_view());
    return page;
}

} // namespace quellary::status
