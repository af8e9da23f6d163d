#include "app/status/pages/overview_page.h"

#include "app/status/pages/markup_escape.h"
#include "app/status/pages/page_format.h"
#include "app/status/pages/page_parts.h"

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

std::string renderOverview(const StatusOverview& overview)
{
    const OverallLine line = overallLine(overview);
    std::string page;
    page.reserve(4096 + overview.servers.size() * 4500);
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

    // Groups in the order they first appear; the servers without a group come first, unheaded.
    std::vector<const std::string*> groups;
    bool ungrouped = false;
    for (const ServerSummary& server : overview.servers) {
        if (server.group.empty()) {
            ungrouped = true;
            continue;
        }
        bool known = false;
        for (const std::string* group : groups)
            known = known || *group == server.group;
        if (!known)
            groups.push_back(&server.group);
    }
    const auto appendGroup = [&](const std::string& group) {
        page += "<section class=\"group\">";
        if (!group.empty()) {
            page += "<h2>";
            page += escapeHtml(group);
            page += "</h2>";
        }
        page += "<ul class=\"servers\">\n";
        for (const ServerSummary& server : overview.servers) {
            if (server.group == group)
                appendServer(page, server);
        }
        page += "</ul></section>\n";
    };
    if (ungrouped)
        appendGroup(std::string());
    for (const std::string* group : groups)
        appendGroup(*group);

    appendPageEnd(page, overview.generatedAt, overview.timeZone);
    return page;
}

} // namespace quellary::status
