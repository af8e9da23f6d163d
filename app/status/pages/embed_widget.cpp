/*
 * Writes a complete small HTML document that sums up some servers for a frame on another site,
 * together with the stylesheet and the security policy that go with it. renderEmbed appends to one
 * string from top to bottom and branches once, into a card for a single server or a list with an
 * overall line. The three parts depend on each other: the document links its stylesheet instead of
 * carrying inline styles, and the policy allows styles from the service itself but no script.
 * Changing how one of them loads something means checking the other two.
 */
#include "app/status/pages/embed_widget.h"

#include "app/status/language/local_formats.h"
#include "app/status/pages/markup_escape.h"
#include "app/status/pages/overview_page.h"
#include "app/status/pages/page_format.h"
#include "app/status/pages/page_parts.h"

#include <algorithm>

namespace quellary::status {

namespace {

// A link that opens in a new tab: the widget's own frame stays as it is.
void appendLink(std::string& page, const Texts& texts, const std::string& target, std::string_view cssClass,
                std::string_view text)
{
    page += "<a";
    if (!cssClass.empty()) {
        page += " class=\"";
        page += cssClass;
        page += '"';
    }
    page += " href=\"";
    // Escaping comes after texts.link, so that anything it puts into the address, such as an
    // ampersand, is escaped as well.
    appendEscapedHtml(page, texts.link(target));
    // With noopener the opened page gets no handle on the frame that opened it.
    page += "\" target=\"_blank\" rel=\"noopener\">";
    appendEscapedHtml(page, text);
    page += "</a>";
}

} // namespace

// The pointers in servers must not be null, since both branches read through them unchecked. An
// empty list is allowed.
std::string renderEmbed(const StatusOverview& overview, const std::vector<const ServerSummary*>& servers,
                        std::string_view heading, bool oneServer, const Texts& texts)
{
    const Language language = texts.language();
    std::string page;
    page.reserve(2048 + servers.size() * 200);
    page += "<!DOCTYPE html>\n<html lang=\"";
    page += texts.tag();
    page += "\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width, "
            "initial-scale=1\">\n<meta name=\"color-scheme\" content=\"light dark\">\n"
            "<meta http-equiv=\"refresh\" content=\"";
    // The floor of 5 seconds keeps a zero, negative or very short interval from making the frame
    // reload without pause: 2 becomes 5, while 60 stays 60.
    page += std::to_string(std::max(5, overview.intervalSeconds));
    page += "\">\n<title>";
    appendEscapedHtml(page, heading);
    page += "</title>\n<link rel=\"stylesheet\" href=\"/embed.css\">\n</head>\n<body>\n<div class=\"widget\">";

    // With oneServer set but no server given, the list branch runs instead, because front() on an
    // empty vector is undefined. In the card the visible name comes from the server, and heading
    // only fills the document's title.
    if (oneServer && !servers.empty()) {
        const ServerSummary& server = *servers.front();
        page += "<p class=\"name\">";
        appendLink(page, texts, "/server/" + urlPathSegment(server.slug), {}, server.name);
        page += "</p><p class=\"line\">";
        appendStateBadge(page, server.state, texts);
        const std::optional<double>& month = server.uptime[static_cast<std::size_t>(UptimePeriod::Month)];
        // The percentage is left out altogether, not replaced by a placeholder, when there is no
        // figure or the history is unavailable.
        if (month && !server.historyUnavailable) {
            page += "<span class=\"uptime\">";
            appendEscapedHtml(page, texts.tr("{1} in 30 days", {percentText(month, false, language)}));
            page += "</span>";
        }
        page += "</p>";
        if (server.lastCheck) {
            page += "<p class=\"checked\">";
            appendEscapedHtml(page, texts.tr("Checked {1}", {timeText(*server.lastCheck, language)}));
            page += "</p>";
        }
    } else {
        // Computed from the full list before the cap below, so a server that is down still shows
        // in this line when it is too far along to be listed.
        const OverallLine line = overallLine(servers, texts);
        page += "<p class=\"name\">";
        appendLink(page, texts, "/", {}, heading);
        page += "</p><p class=\"overall ";
        page += stateFacts(line.state).cssClass;
        page += "\">";
        appendEscapedHtml(page, line.text);
        page += "</p><ul>";
        for (std::size_t i = 0; i < servers.size() && i < kEmbedServers; ++i) {
            page += "<li>";
            appendLink(page, texts, "/server/" + urlPathSegment(servers[i]->slug), "server", servers[i]->name);
            appendStateBadge(page, servers[i]->state, texts);
            page += "</li>";
        }
        page += "</ul>";
        if (servers.size() > kEmbedServers) {
            // The check above keeps this unsigned subtraction from wrapping. With 30 servers and a
            // cap of 25, more is 5.
            const auto more = static_cast<long long>(servers.size() - kEmbedServers);
            page += "<p class=\"more\">";
            // The count is passed twice: as a number to choose the singular or plural form, and as
            // formatted text to fill {1}.
            appendLink(page, texts, "/", {},
                       texts.trn("and {1} more server", "and {1} more servers", more, {wholeNumberText(more, language)}));
            page += "</p>";
        }
    }
    page += "</div>\n</body>\n</html>\n";
    return page;
}

std::string_view embedStylesheet()
{
    // The view refers to a string literal, which lives as long as the program, so callers may keep
    // it.
    return R"css(:root {
  color-scheme: light dark;
  --card: #ffffff; --text: #1b2230; --muted: #5d6778; --line: #dfe3ea;
  --up: #17803f; --slow: #8f5d00; --partial: #b54708; --down: #c62828; --maint: #3b57d6; --none: #677185;
}
@media (prefers-color-scheme: dark) {
  :root {
    --card: #181e28; --text: #e6eaf1; --muted: #9aa4b5; --line: #2a3240;
    --up: #3ccf7a; --slow: #e2a93b; --partial: #f59a4a; --down: #f06262; --maint: #7c93ff; --none: #7d8799;
  }
}
* { box-sizing: border-box; }
/* The box is the whole frame, in its own colours: a frame whose scheme differs from its page's is
   painted opaque by browsers anyway. */
html { background: var(--card); }
body { margin: 0; }
body { color: var(--text); font: 14px/1.4 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; }
a { color: inherit; text-decoration: none; }
a:hover, a:focus { text-decoration: underline; }
.widget { min-height: 100vh; background: var(--card); border: 1px solid var(--line); padding: 10px 12px;
  overflow-wrap: anywhere; min-width: 0; }
p { margin: 0; }
.name { font-weight: 700; font-size: 1rem; margin-bottom: 4px; }
.overall { font-weight: 600; margin-bottom: 6px; }
ul { list-style: none; margin: 0; padding: 0; }
li { display: flex; justify-content: space-between; align-items: baseline; gap: 10px; padding: 3px 0;
  border-top: 1px solid var(--line); }
li .server { min-width: 0; }
.line { display: flex; flex-wrap: wrap; gap: 4px 12px; align-items: baseline; }
.uptime, .checked, .more { color: var(--muted); font-size: .85rem; }
.checked, .more { margin-top: 4px; }
.state { font-weight: 700; white-space: nowrap; }
.state::before { content: ""; display: inline-block; width: .6em; height: .6em; border-radius: 50%;
  margin-right: .35em; background: currentColor; }
.st-up { color: var(--up); } .st-slow { color: var(--slow); } .st-partial { color: var(--partial); }
.st-down { color: var(--down); } .st-maint { color: var(--maint); } .st-none { color: var(--none); }
)css";
}

std::string_view embedContentSecurityPolicy()
{
    // base-uri, form-action and frame-ancestors do not fall back to default-src, so each has to be
    // named to have an effect. Inline styles are refused under this style-src, which is why
    // renderEmbed uses classes and a linked stylesheet.
    return "default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'; "
           "frame-ancestors *";
}

} // namespace quellary::status
