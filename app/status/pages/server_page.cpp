/*
 * Builds the whole HTML page for one server as a single string, from a ready ServerDetail and a
 * given time. The helpers append to that same string, so the order of the calls is the order on
 * the page, and an element opened in one step must be closed before the next section starts. The
 * page runs from the head and announcements through the server's card and two response charts to
 * the incidents and the last check's log. When history could not be read, the charts and the
 * incident table give way to a sentence, while the log is still shown.
 */
#include "app/status/pages/server_page.h"

#include "app/status/pages/announcements.h"
#include "app/status/pages/atom_feed.h"
#include "app/status/pages/markup_escape.h"
#include "app/status/pages/page_format.h"
#include "app/status/pages/page_name.h"
#include "app/status/pages/page_parts.h"
#include "app/status/pages/response_chart.h"
#include "app/status/language/local_formats.h"

namespace quellary::status {
namespace {

// In seconds, like the Unix times it is subtracted from; the week's chart spans 7 * 86400 = 604800
// of them.
constexpr std::int64_t kDay = 86400;

// Writes a complete section on every path: each early return closes the section it opened. now is
// needed only to measure incidents that have not ended.
void appendIncidents(std::string& page, const ServerDetail& detail, std::int64_t now, const Texts& texts)
{
    const Language language = texts.language();
    page += "<section class=\"card\" id=\"incidents\"><h2>";
    page += texts.tr("Incidents");
    page += "</h2>";
    // Tested before the empty list, since a history that could not be read must not appear as "No
    // incidents recorded."
    if (detail.historyUnavailable) {
        page += "<p class=\"none unavailable\">";
        page += texts.tr("History unavailable: the incidents could not be read.");
        page += "</p></section>\n";
        return;
    }
    if (detail.incidents.empty()) {
        page += "<p class=\"none\">";
        page += texts.tr("No incidents recorded.");
        page += "</p></section>\n";
        return;
    }
    // Escaped once here, because the column words are used twice: in the table head and again as
    // data-label in each row.
    const std::string start = escapeHtml(texts.tr("Start"));
    const std::string endWord = escapeHtml(texts.tr("End"));
    const std::string length = escapeHtml(texts.tr("Length"));
    const std::string reason = escapeHtml(texts.tr("Reason"));
    page += "<table class=\"incidents\"><thead><tr><th>" + start + "</th><th>" + endWord + "</th><th>" + length +
        "</th><th>" + reason + "</th></tr></thead><tbody>";
    for (const Incident& incident : detail.incidents) {
        // An incident without an end is measured up to now: one that began 5400 s ago gets the
        // length of 5400 s, while its end column says "ongoing".
        const std::int64_t end = incident.end.value_or(now);
        page += "<tr><td data-label=\"" + start + "\">";
        page += escapeHtml(timeText(incident.start, language));
        page += "</td><td data-label=\"" + endWord + "\">";
        page += incident.end ? escapeHtml(timeText(*incident.end, language)) : std::string(texts.tr("ongoing"));
        page += "</td><td data-label=\"" + length + "\">";
        page += escapeHtml(durationText(end - incident.start, language));
        page += "</td><td data-label=\"" + reason + "\"><span class=\"";
        page += stateFacts(incident.state).cssClass;
        page += "\">";
        // data() passes no length along, so the state's words must be null-terminated.
        page += texts.tr(stateFacts(incident.state).words.data());
        page += "</span>";
        if (!incident.reason.empty()) {
            // The check's own words, as history keeps them: English.
            page += ": ";
            if (language != Language::English)
                page += "<span lang=\"en\">";
            page += escapeHtml(incident.reason);
            // The same test as at the opening span, so that the two tags stay paired.
            if (language != Language::English)
                page += "</span>";
        }
        page += "</td></tr>";
    }
    page += "</tbody></table></section>\n";
}

void appendLog(std::string& page, const ServerDetail& detail, const Texts& texts)
{
    const Language language = texts.language();
    page += "<section class=\"card\" id=\"log\"><h2>";
    page += texts.tr("Last check");
    page += "</h2>";
    if (detail.lastLog.empty()) {
        page += "<p class=\"none\">";
        page += texts.tr("Not checked yet.");
        page += "</p></section>\n";
        return;
    }
    // The log as the window writes it, in English.
    page += language == Language::English ? "<pre class=\"log\">" : "<pre class=\"log\" lang=\"en\">";
    // The line breaks count inside pre, so each entry keeps its own line without further markup.
    for (const std::string& line : detail.lastLog) {
        page += escapeHtml(line);
        page += '\n';
    }
    page += "</pre></section>\n";
}

} // namespace

// now serves as the end of both charts, the end of ongoing incidents and the time in the footer,
// so all parts of one page agree.
std::string renderServerPage(const ServerDetail& detail, int intervalSeconds, std::int64_t now, const Texts& texts)
{
    const ServerSummary& server = detail.summary;
    const Language language = texts.language();
    std::string page;
    page.reserve(16384);
    // A detail without extras falls back to the plain ones, so the calls below need no test of
    // their own.
    const PageExtras& extras = detail.extras ? *detail.extras : plainPageExtras();
    const std::string pageTitle = pageTitleOf(extras, texts);
    appendPageStart(page, server.name + " · " + pageTitle, intervalSeconds, texts,
                    "/server/" + urlPathSegment(server.slug), serverFeedPath(server.slug), server.name + " · " + pageTitle);
    page += "<header class=\"top\">";
    appendPageName(page, extras, texts);
    page += "<span class=\"updated\">";
    page += escapeHtml(texts.trn("Checked every {1} s", "Checked every {1} s", intervalSeconds,
                                 {wholeNumberText(intervalSeconds, language)}));
    page += "</span></header>\n";
    appendAnnouncements(page, extras, now, server.slug, texts);

    page += "<section class=\"card server-head\"><div class=\"row\"><div class=\"name\">";
    page += escapeHtml(server.name);
    page += "<span class=\"host\">";
    if (server.places.usual()) {
        page += escapeHtml(server.host);
    } else {
        // Where the checks go, since it is not where they usually would.
        const std::string& gameHost = server.places.gameHost.empty() ? server.host : server.places.gameHost;
        page += escapeHtml(texts.tr("Login {1}, game {2}",
                                    {server.host + ":" + std::to_string(server.places.loginPort),
                                     gameHost + ":" + std::to_string(server.places.gamePort)}));
    }
    if (!server.group.empty()) {
        page += " · ";
        page += escapeHtml(server.group);
    }
    page += "</span></div>";
    appendStateBadge(page, server.state, texts);
    appendUnreachable(page, server, texts);
    page += "</div>";
    appendFacts(page, server, texts);
    if (server.lastCheck) {
        page += "<dl class=\"facts\"><div><dt>";
        page += texts.tr("Last check");
        page += "</dt><dd>";
        page += escapeHtml(timeText(*server.lastCheck, language));
        page += "</dd></div></dl>";
    }
    appendUptime(page, server, texts);
    appendDayBar(page, server, texts);
    page += "</section>\n";

    // A line per location when history keeps several, else the one.
    const auto chart = [&](std::span<const ResponsePoint> points, std::span<const LocationResponses> lines,
                           std::int64_t span, const char* title) {
        if (detail.historyUnavailable) {
            page += "<p class=\"none unavailable\">";
            page += texts.tr("History unavailable: the response times could not be read.");
            page += "</p>";
        } else if (!lines.empty()) {
            page += responseLinesChartSvg(lines, now - span, now, texts.tr(title), texts);
        } else {
            page += responseChartSvg(points, now - span, now, texts.tr(title), texts);
        }
    };
    page += "<section class=\"card\" id=\"response-day\"><h2>";
    page += texts.tr("Response time, 24 hours");
    page += "</h2>";
    // The title is translated inside the lambda and becomes the drawing's accessible name; the
    // heading above is a separate, shorter text.
    chart(detail.responsesDay, detail.locationResponsesDay, kDay, translatable("Response time over the last 24 hours"));
    page += "</section>\n<section class=\"card\" id=\"response-week\"><h2>";
    page += texts.tr("Response time, 7 days");
    page += "</h2>";
    chart(detail.responsesWeek, detail.locationResponsesWeek, 7 * kDay, translatable("Response time over the last 7 days"));
    page += "</section>\n";

    appendIncidents(page, detail, now, texts);
    appendLog(page, detail, texts);
    appendPageEnd(page, now, std::string_view(), texts);
    return page;
}

} // namespace quellary::status
