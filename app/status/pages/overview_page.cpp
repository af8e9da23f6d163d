#include "app/status/pages/overview_page.h"

#include "app/status/pages/markup_escape.h"
#include "app/status/pages/page_format.h"
#include "app/status/pages/page_parts.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quellary::status {
namespace {

// The states that are not up, worst first, with how the overall line says them.
struct Shortfall {
    ServerState state;
    const char* words;
};
constexpr std::array kShortfalls{
    Shortfall{ServerState::Down, "down"},
    Shortfall{ServerState::Partial, "partial"},
    Shortfall{ServerState::Degraded, "slow"},
    Shortfall{ServerState::Maintenance, "in maintenance"},
    Shortfall{ServerState::Unknown, "not checked yet"},
    Shortfall{ServerState::NotDone, "check not done"},
};

void appendServer(std::string& page, const ServerSummary& server)
{
    page += "<li class=\"server\" id=\"s-";
    page += escapeHtml(server.slug);
    page += "\"><div class=\"row\"><div class=\"name\"><a href=\"/server/";
    page += escapeHtml(urlPathSegment(server.slug));
    page += "\">";
    page += escapeHtml(server.name);
    page += "</a><span class=\"host\">";
    page += escapeHtml(server.host);
    page += "</span></div>";
    appendUptime(page, server);
    appendStateBadge(page, server.state);
    page += "</div>";
    appendFacts(page, server);
    appendDayBar(page, server);
    page += "</li>\n";
}

} // namespace

OverallLine overallLine(const StatusOverview& overview)
{
    const std::size_t total = overview.servers.size();
    if (total == 0)
        return {"No servers", ServerState::Unknown};
    std::array<std::size_t, kShortfalls.size()> counts{};
    for (const ServerSummary& server : overview.servers) {
        for (std::size_t i = 0; i < kShortfalls.size(); ++i) {
            if (server.state == kShortfalls[i].state)
                ++counts[i];
        }
    }
    const std::size_t up = total - (counts[0] + counts[1] + counts[2] + counts[3] + counts[4] + counts[5]);

    OverallLine line{std::string(), ServerState::Up};
    bool first = true;
    if (up + counts[2] == total) {
        line.text = "All servers up";
        first = false;
    }
    bool worstFound = false;
    for (std::size_t i = 0; i < kShortfalls.size(); ++i) {
        if (counts[i] == 0)
            continue;
        if (!worstFound)
            line.state = kShortfalls[i].state;
        worstFound = true;
        std::string words = std::to_string(counts[i]);
        if (first)
            words += " of " + std::to_string(total);
        words += ' ';
        if (kShortfalls[i].state == ServerState::NotDone && counts[i] > 1)
            words += "checks not done";
        else
            words += kShortfalls[i].words;
        line.text += (first ? "" : ", ") + words;
        first = false;
    }
    return line;
}

namespace {

// The servers in the order the overview shows them: those without a group first, then each
// group in the order it first appears, each in the configuration's order.
std::vector<const ServerSummary*> inShownOrder(const StatusOverview& overview)
{
    std::vector<const std::string*> groups;
    std::vector<std::size_t> groupOf(overview.servers.size(), 0);
    for (std::size_t i = 0; i < overview.servers.size(); ++i) {
        const std::string& group = overview.servers[i].group;
        if (group.empty())
            continue;
        std::size_t index = 0;
        while (index < groups.size() && *groups[index] != group)
            ++index;
        if (index == groups.size())
            groups.push_back(&group);
        groupOf[i] = index + 1;
    }
    std::vector<std::vector<const ServerSummary*>> byGroup(groups.size() + 1);
    for (std::size_t i = 0; i < overview.servers.size(); ++i)
        byGroup[groupOf[i]].push_back(&overview.servers[i]);
    std::vector<const ServerSummary*> shown;
    shown.reserve(overview.servers.size());
    for (const auto& members : byGroup)
        shown.insert(shown.end(), members.begin(), members.end());
    return shown;
}

void appendOption(std::string& page, std::string_view value, std::string_view label, bool selected)
{
    page += "<option value=\"";
    appendEscapedHtml(page, value);
    page += selected ? "\" selected>" : "\">";
    appendEscapedHtml(page, label);
    page += "</option>";
}

// A form that asks for the page again with other filters (GET, so that no script is needed and
// the address says what is shown).
void appendFilters(std::string& page, const StatusOverview& overview, const OverviewQuery& query)
{
    page += "<form class=\"filters\" method=\"get\" action=\"/\" role=\"search\">"
            "<label>Group <select name=\"group\">";
    appendOption(page, "", "All groups", query.group.empty());
    std::vector<std::string_view> groups;
    for (const ServerSummary& server : overview.servers) {
        if (!server.group.empty() && std::find(groups.begin(), groups.end(), server.group) == groups.end())
            groups.push_back(server.group);
    }
    for (const std::string_view group : groups)
        appendOption(page, group, group, group == query.group);
    if (!query.group.empty() && std::find(groups.begin(), groups.end(), query.group) == groups.end())
        appendOption(page, query.group, query.group, true);
    page += "</select></label><label>State <select name=\"state\">";
    appendOption(page, "", "All states", !query.state);
    for (const StateFacts& facts : kStateFacts)
        appendOption(page, facts.name, facts.words, query.state == facts.state);
    page += "</select></label><label>Name <input type=\"search\" name=\"q\" value=\"";
    appendEscapedHtml(page, query.search);
    page += "\" maxlength=\"200\"></label><button type=\"submit\">Show</button>";
    if (!query.isDefault())
        page += "<a href=\"/\">All servers</a>";
    page += "</form>\n";
}

// Links to the other pages: the first, the previous, a few around this one, the next and the last.
void appendPageLinks(std::string& page, const OverviewQuery& query, std::size_t current, std::size_t pages)
{
    if (pages <= 1)
        return;
    page += "<nav class=\"pages\" aria-label=\"Pages\">";
    const auto link = [&](std::size_t number, std::string_view label, std::string_view rel) {
        page += "<a href=\"";
        appendEscapedHtml(page, overviewTarget(query, number));
        page += '"';
        if (!rel.empty()) {
            page += " rel=\"";
            page += rel;
            page += '"';
        }
        page += '>';
        page += label;
        page += "</a>";
    };
    if (current > 1)
        link(current - 1, "‹ Previous", "prev");
    const std::size_t from = current > 3 ? current - 2 : 1;
    const std::size_t to = std::min(pages, current + 2);
    if (from > 1) {
        link(1, "1", "");
        if (from > 2)
            page += "<span class=\"gap\">…</span>";
    }
    for (std::size_t number = from; number <= to; ++number) {
        if (number == current)
            page += "<span class=\"current\" aria-current=\"page\">" + std::to_string(number) + "</span>";
        else
            link(number, std::to_string(number), "");
    }
    if (to < pages) {
        if (to + 1 < pages)
            page += "<span class=\"gap\">…</span>";
        link(pages, std::to_string(pages), "");
    }
    if (current < pages)
        link(current + 1, "Next ›", "next");
    page += "</nav>\n";
}

} // namespace

std::string renderOverview(const StatusOverview& overview, const OverviewQuery& query)
{
    const OverallLine line = overallLine(overview);
    std::vector<const ServerSummary*> matching;
    for (const ServerSummary* server : inShownOrder(overview)) {
        if (passesFilters(query, server->name, server->host, server->slug, server->group, server->state))
            matching.push_back(server);
    }
    const std::size_t pages = std::max<std::size_t>(1, (matching.size() + kServersPerPage - 1) / kServersPerPage);
    const std::size_t current = std::min(query.page, pages); // a page past the end shows the last
    const std::size_t first = (current - 1) * kServersPerPage;
    const std::size_t last = std::min(matching.size(), first + kServersPerPage);

    std::string page;
    page.reserve(8192 + (last - first) * 4500);
    // The headline in the title too, so that a tab left open tells it.
    appendPageStart(page, line.text + " · Server status", overview.intervalSeconds);
    page += "<header class=\"top\"><h1><a href=\"/\">Server status</a></h1><span class=\"updated\">Checked every ";
    page += std::to_string(overview.intervalSeconds);
    page += " s</span></header>\n";

    page += "<p class=\"overall ";
    page += stateFacts(line.state).cssClass;
    page += "\" id=\"overall\">";
    page += escapeHtml(line.text);
    page += "</p>\n";

    if (!overview.servers.empty())
        appendFilters(page, overview, query);
    if (!query.isDefault() || pages > 1) {
        page += "<p class=\"shown\" id=\"shown\">";
        if (matching.empty()) {
            page += "No server matches.";
        } else {
            page += "Servers " + std::to_string(first + 1) + "–" + std::to_string(last) + " of " +
                std::to_string(matching.size());
            if (matching.size() != overview.servers.size())
                page += " that match (" + std::to_string(overview.servers.size()) + " in all)";
            page += '.';
        }
        page += "</p>\n";
    }
    appendPageLinks(page, query, current, pages);

    // One section for each run of servers of the same group on this page.
    const std::string* openGroup = nullptr;
    for (std::size_t i = first; i < last; ++i) {
        const ServerSummary& server = *matching[i];
        if (!openGroup || *openGroup != server.group) {
            if (openGroup)
                page += "</ul></section>\n";
            openGroup = &server.group;
            page += "<section class=\"group\">";
            if (!server.group.empty()) {
                OverviewQuery inGroup;
                inGroup.group = server.group;
                page += "<h2><a href=\"";
                appendEscapedHtml(page, overviewTarget(inGroup, 1));
                page += "\">";
                appendEscapedHtml(page, server.group);
                page += "</a></h2>";
            }
            page += "<ul class=\"servers\">\n";
        }
        appendServer(page, server);
    }
    if (openGroup)
        page += "</ul></section>\n";
    appendPageLinks(page, query, current, pages);

    appendPageEnd(page, overview.generatedAt, overview.timeZone);
    return page;
}

} // namespace quellary::status
