#include "app/status/pages/page_parts.h"

#include "app/status/pages/markup_escape.h"
#include "app/status/pages/page_format.h"

#include <algorithm>

namespace quellary::status {

void appendPageStart(std::string& page, std::string_view title, int refreshSeconds)
{
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<meta name=\"color-scheme\" content=\"light dark\">\n"
            "<meta http-equiv=\"refresh\" content=\"";
    page += std::to_string(std::max(5, refreshSeconds));
    page += "\">\n<title>";
    page += escapeHtml(title);
    page += "</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n"
            "<link rel=\"icon\" href=\"/favicon.ico\" type=\"image/svg+xml\">\n</head>\n<body>\n<main>\n";
}

void appendPageEnd(std::string& page, std::int64_t generatedAt, std::string_view timeZone)
{
    page += "<footer>Drawn ";
    page += escapeHtml(timeText(generatedAt));
    if (!timeZone.empty()) {
        page += " · days counted in ";
        page += escapeHtml(timeZone);
    }
    page += " · <a href=\"/api/v1/servers\">JSON</a> · <a href=\"/metrics\">metrics</a></footer>\n"
            "</main>\n</body>\n</html>\n";
}

void appendStateBadge(std::string& page, ServerState state)
{
    page += "<span class=\"state ";
    page += stateFacts(state).cssClass;
    page += "\">";
    page += stateFacts(state).words;
    page += "</span>";
}

void appendFacts(std::string& page, const ServerSummary& server)
{
    const auto fact = [&](std::string_view term, const std::string& value) {
        page += "<div><dt>";
        page += term;
        page += "</dt><dd>";
        page += escapeHtml(value);
        page += "</dd></div>";
    };
    page += "<dl class=\"facts\">";
    fact("Login", server.login.empty() ? "–" : server.login);
    fact("Game", server.game.empty() ? "–" : server.game);
    if (!server.warning.empty()) {
        page += "<div class=\"warning\"><dt>Warning</dt><dd>";
        page += escapeHtml(server.warning);
        page += "</dd></div>";
    }
    fact("Latency", latencyText(server.latencySeconds));
    fact("Greeting", greetingText(server));
    page += "</dl>";
}

void appendUptime(std::string& page, const ServerSummary& server)
{
    if (server.historyUnavailable) {
        page += "<p class=\"uptime unavailable\">Uptime: history unavailable</p>";
        return;
    }
    page += "<dl class=\"uptime\">";
    for (std::size_t i = 0; i < kUptimePeriods.size(); ++i) {
        page += "<div><dt>";
        page += periodName(kUptimePeriods[i]);
        page += "</dt><dd>";
        page += percentText(server.uptime[i]);
        page += "</dd></div>";
    }
    page += "</dl>";
}

void appendDayBar(std::string& page, const ServerSummary& server)
{
    if (server.historyUnavailable) {
        page += "<p class=\"days unavailable\">Days: history unavailable</p>";
        return;
    }
    page += "<div class=\"days\" role=\"img\" aria-label=\"Uptime by day, the last ";
    page += std::to_string(server.days.size());
    page += " days\">";
    for (const DaySummary& day : server.days) {
        const std::string_view colour = dayClass(day);
        page += "<i";
        if (!colour.empty()) {
            page += " class=\"";
            page += colour;
            page += '"';
        }
        page += " title=\"";
        if (colour.empty() && day.incidents <= 0 && day.downSeconds <= 0) {
            // The common full day, written without building its text first.
            page += dateOfDay(day.day); // digits and dashes: nothing to escape
            page += ": 100 % up";
        } else {
            appendEscapedHtml(page, dayTooltip(day));
        }
        page += "\"></i>";
    }
    page += "</div><div class=\"days-scale\"><span>";
    page += server.days.empty() ? std::string() : dateOfDay(server.days.front().day);
    page += "</span><span>today</span></div>";
}

} // namespace quellary::status
