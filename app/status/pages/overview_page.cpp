/*
 * Builds the page that lists the servers, and the one-line verdict on a set of servers that other
 * pages can use too. renderOverview takes the verdict from all servers, then puts them in group
 * order, filters them, cuts out one page and appends the HTML to a single string. The order of
 * these steps matters: group sections are opened and closed by comparing neighbours, which works
 * because filtering and cutting keep the members of a group together. Servers are passed along as
 * pointers into the overview, which must stay unchanged until the page is finished.
 */
#include "app/status/pages/overview_page.h"

#include "app/status/language/local_formats.h"
#include "app/status/pages/announcements.h"
#include "app/status/pages/atom_feed.h"
#include "app/status/pages/markup_escape.h"
#include "app/status/pages/page_format.h"
#include "app/status/pages/page_name.h"
#include "app/status/pages/page_parts.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quellary::status {
namespace {

// The states that are not up, worst first, with how the overall line counts them: first out of
// all ("2 of 40 down"), then alone ("1 partial"), singular and plural in English.
struct Shortfall {
    ServerState state;
    PluralText outOfAll;
    PluralText alone;
};
// The order carries meaning twice: the first state found sets the line's colour, and overallLineOf
// addresses entries by number, with 2 as Degraded. Moving, adding or removing an entry means
// adapting the sums there.
constexpr std::array kShortfalls{
    // The worst: always first, so never alone.
    Shortfall{ServerState::Down, translatablePlural("{1} of {2} down", "{1} of {2} down"),
              translatablePlural("{1} of {2} down", "{1} of {2} down")},
    Shortfall{ServerState::Partial, translatablePlural("{1} of {2} partial", "{1} of {2} partial"),
              translatablePlural("{1} partial", "{1} partial")},
    Shortfall{ServerState::Degraded, translatablePlural("{1} of {2} slow", "{1} of {2} slow"),
              translatablePlural("{1} slow", "{1} slow")},
    Shortfall{ServerState::Maintenance, translatablePlural("{1} of {2} in maintenance", "{1} of {2} in maintenance"),
              translatablePlural("{1} in maintenance", "{1} in maintenance")},
    Shortfall{ServerState::Unknown, translatablePlural("{1} of {2} not checked yet", "{1} of {2} not checked yet"),
              translatablePlural("{1} not checked yet", "{1} not checked yet")},
    Shortfall{ServerState::NotDone, translatablePlural("{1} of {2} check not done", "{1} of {2} checks not done"),
              translatablePlural("{1} check not done", "{1} checks not done")},
};

void appendServer(std::string& page, const ServerSummary& server, const Texts& texts)
{
    page += "<li class=\"server\" id=\"s-";
    page += escapeHtml(server.slug);
    page += "\"><div class=\"row\"><div class=\"name\"><a href=\"";
    // The slug is percent-encoded for the path and the finished address is then escaped for the
    // attribute. The id above needs only the second step.
    appendEscapedHtml(page, texts.link("/server/" + urlPathSegment(server.slug)));
    page += "\">";
    page += escapeHtml(server.name);
    page += "</a><span class=\"host\">";
    page += escapeHtml(server.host);
    page += "</span></div>";
    appendUptime(page, server, texts);
    appendStateBadge(page, server.state, texts);
    appendUnreachable(page, server, texts);
    page += "</div>";
    appendFacts(page, server, texts);
    appendDayBar(page, server, texts);
    page += "</li>\n";
}

using ShortfallCounts = std::array<std::size_t, kShortfalls.size()>;

// A state without an entry in kShortfalls, such as Up, adds nothing; overallLineOf finds the
// servers that are up by subtraction.
void count(ShortfallCounts& counts, ServerState state)
{
    for (std::size_t i = 0; i < kShortfalls.size(); ++i) {
        if (state == kShortfalls[i].state)
            ++counts[i];
    }
}

OverallLine overallLineOf(std::size_t total, const ShortfallCounts& counts, const Texts& texts)
{
    if (total == 0)
        return {texts.tr("No servers"), ServerState::Unknown};
    // Each server was counted at most once, so this cannot go below zero. Of 40 servers with 2
    // down and 1 partial, 37 are up.
    const std::size_t up = total - (counts[0] + counts[1] + counts[2] + counts[3] + counts[4] + counts[5]);

    OverallLine line{std::string(), ServerState::Up};
    bool first = true;
    // Slow servers still count as up here. With 3 servers of which 2 are slow, 1 + 2 equals 3 and
    // the line becomes "All servers up, 2 slow".
    if (up + counts[2] == total) {
        line.text = texts.tr("All servers up");
        first = false;
    }
    // Kept apart from first, which governs only the wording: after "All servers up" first is
    // already false, yet a slow server must still set the line's state.
    bool worstFound = false;
    for (std::size_t i = 0; i < kShortfalls.size(); ++i) {
        if (counts[i] == 0)
            continue;
        if (!worstFound)
            line.state = kShortfalls[i].state;
        worstFound = true;
        const auto count = static_cast<long long>(counts[i]);
        // Only the opening phrase names the total: 2 down and 1 partial of 40 give "2 of 40 down,
        // 1 partial". The total is passed in both cases, though the short forms have no {2} to
        // take it.
        const std::string words =
            texts.trn(first ? kShortfalls[i].outOfAll : kShortfalls[i].alone, count,
                      {wholeNumberText(count, texts.language()),
                       wholeNumberText(static_cast<long long>(total), texts.language())});
        line.text += (first ? "" : ", ") + words;
        first = false;
    }
    return line;
}

} // namespace

OverallLine overallLine(const StatusOverview& overview, const Texts& texts)
{
    ShortfallCounts counts{};
    for (const ServerSummary& server : overview.servers)
        count(counts, server.state);
    return overallLineOf(overview.servers.size(), counts, texts);
}

OverallLine overallLine(const std::vector<const ServerSummary*>& servers, const Texts& texts)
{
    // The braces set the counters to zero; without them the array would start with indeterminate
    // values.
    ShortfallCounts counts{};
    for (const ServerSummary* server : servers)
        count(counts, server->state);
    return overallLineOf(servers.size(), counts, texts);
}

namespace {

// The servers in the order the overview shows them: those without a group first, then each
// group in the order it first appears, each in the configuration's order.
std::vector<const ServerSummary*> inShownOrder(const StatusOverview& overview)
{
    // Pointers to the group names inside overview, one for each distinct name in order of first
    // appearance, so no name is copied.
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
        // Slot 0 is kept for servers without a group, hence the 1 added. Groups "", "B", "A", "B"
        // give the slots 0, 1, 2, 1, and the servers come out as first, second, fourth, third.
        groupOf[i] = index + 1;
    }
    std::vector<std::vector<const ServerSummary*>> byGroup(groups.size() + 1);
    // Going through the servers in their original order keeps that order within each slot.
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
void appendFilters(std::string& page, const StatusOverview& overview, const OverviewQuery& query, const Texts& texts)
{
    page += "<form class=\"filters\" method=\"get\" action=\"/\" role=\"search\">";
    // Submitting a GET form replaces the query part of the action's address with the form's own
    // fields, so a language kept in links has to travel as a field or it would be lost.
    if (texts.keptInLinks()) {
        page += "<input type=\"hidden\" name=\"lang\" value=\"";
        page += texts.tag();
        page += "\">";
    }
    page += "<label>";
    page += texts.tr("Group");
    page += " <select name=\"group\">";
    appendOption(page, "", texts.tr("All groups"), query.group.empty());
    // Views of the names held by overview, without duplicates and in order of first appearance.
    std::vector<std::string_view> groups;
    for (const ServerSummary& server : overview.servers) {
        if (!server.group.empty() && std::find(groups.begin(), groups.end(), server.group) == groups.end())
            groups.push_back(server.group);
    }
    for (const std::string_view group : groups)
        appendOption(page, group, group, group == query.group);
    // A group that was asked for but that no server has is still offered as the selected option.
    // Otherwise the browser would show "All groups" above a list filtered by something else.
    if (!query.group.empty() && std::find(groups.begin(), groups.end(), query.group) == groups.end())
        appendOption(page, query.group, query.group, true);
    page += "</select></label><label>";
    page += texts.tr("State");
    page += " <select name=\"state\">";
    appendOption(page, "", texts.tr("All states"), !query.state);
    // With no state chosen, query.state equals none of these, and only "All states" above is
    // selected.
    for (const StateFacts& facts : kStateFacts)
        appendOption(page, facts.name, texts.tr(facts.words.data()), query.state == facts.state);
    page += "</select></label><label>";
    page += texts.tr("Name");
    page += " <input type=\"search\" name=\"q\" value=\"";
    appendEscapedHtml(page, query.search);
    page += "\" maxlength=\"200\"></label><button type=\"submit\">";
    page += texts.tr("Show");
    page += "</button>";
    if (!query.isDefault()) {
        page += "<a href=\"";
        appendEscapedHtml(page, texts.link("/"));
        page += "\">";
        page += texts.tr("All servers");
        page += "</a>";
    }
    page += "</form>\n";
}

// Links to the other pages: the first, the previous, a few around this one, the next and the last.
void appendPageLinks(std::string& page, const OverviewQuery& query, std::size_t current, std::size_t pages,
                     const Texts& texts)
{
    // A single page needs no links. The caller can therefore call this unconditionally, above and
    // below the list.
    if (pages <= 1)
        return;
    page += "<nav class=\"pages\" aria-label=\"";
    page += texts.tr("Pages");
    page += "\">";
    // Only the address is escaped here. label and rel are written as they stand, so callers must
    // pass text that is ready for markup.
    const auto link = [&](std::size_t number, std::string_view label, std::string_view rel) {
        page += "<a href=\"";
        appendEscapedHtml(page, texts.link(overviewTarget(query, number)));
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
        link(current - 1, std::string("‹ ") + texts.tr("Previous"), "prev");
    // Shows up to two pages on either side of the current one. The test also keeps the unsigned
    // subtraction from wrapping on page 1. Page 5 of 10 gives 3 to 7, and the whole row reads 1 …
    // 3 4 5 6 7 … 10.
    const std::size_t from = current > 3 ? current - 2 : 1;
    const std::size_t to = std::min(pages, current + 2);
    if (from > 1) {
        // Page 1 lies outside the window here. The gap mark appears only if something is really
        // skipped: on page 4 the window starts at 2, so 1 and 2 stand side by side.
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
        // The same rule at the far end: with to at 9 of 10 pages, the last link follows without a
        // gap mark.
        if (to + 1 < pages)
            page += "<span class=\"gap\">…</span>";
        link(pages, std::to_string(pages), "");
    }
    if (current < pages)
        link(current + 1, std::string(texts.tr("Next")) + " ›", "next");
    page += "</nav>\n";
}

} // namespace

std::string renderOverview(const StatusOverview& overview, const OverviewQuery& query, const Texts& texts)
{
    // Taken from all servers before any filter, so a filtered view cannot hide that another server
    // is down.
    const OverallLine line = overallLine(overview, texts);
    std::vector<const ServerSummary*> matching;
    for (const ServerSummary* server : inShownOrder(overview)) {
        if (passesFilters(query, server->name, server->host, server->slug, server->group, server->state))
            matching.push_back(server);
    }
    // Division rounded up, with at least one page even when nothing matches. If a page held 50
    // servers, 101 matches would give (101 + 49) / 50 = 3 pages.
    const std::size_t pages = std::max<std::size_t>(1, (matching.size() + kServersPerPage - 1) / kServersPerPage);
    const std::size_t current = std::min(query.page, pages); // a page past the end shows the last
    // Pages count from 1, and query.page must be at least 1, because the subtraction is unsigned.
    // With no match, first and last are both 0 and the loop below does not run.
    const std::size_t first = (current - 1) * kServersPerPage;
    const std::size_t last = std::min(matching.size(), first + kServersPerPage);

    std::string page;
    page.reserve(8192 + (last - first) * 4500);
    // The headline in the title too, so that a tab left open tells it.
    const PageExtras& extras = overview.extras ? *overview.extras : plainPageExtras();
    const std::string pageTitle = pageTitleOf(extras, texts);
    // The address passed here names current and not query.page, so it points to the page really
    // shown when a number past the end was asked for.
    appendPageStart(page, line.text + " · " + pageTitle, overview.intervalSeconds, texts, overviewTarget(query, current),
                    kFeedPath, pageTitle);
    page += "<header class=\"top\">";
    appendPageName(page, extras, texts);
    page += "<span class=\"updated\">";
    page += escapeHtml(texts.trn("Checked every {1} s", "Checked every {1} s", overview.intervalSeconds,
                                 {wholeNumberText(overview.intervalSeconds, texts.language())}));
    page += "</span></header>\n";

    page += "<p class=\"overall ";
    // The colour class follows the worst state in the line, while the text may go on to name
    // several.
    page += stateFacts(line.state).cssClass;
    page += "\" id=\"overall\">";
    page += escapeHtml(line.text);
    page += "</p>\n";
    appendAnnouncements(page, extras, overview.generatedAt, {}, texts);

    if (!overview.servers.empty())
        appendFilters(page, overview, query, texts);
    // The plain page with all servers on it needs no such line; it appears once a filter is set or
    // the list is split.
    if (!query.isDefault() || pages > 1) {
        page += "<p class=\"shown\" id=\"shown\">";
        const Language language = texts.language();
        const auto number = [&](std::size_t n) { return wholeNumberText(static_cast<long long>(n), language); };
        // Handled first because the range below would otherwise read "1–0".
        if (matching.empty()) {
            page += texts.tr("No server matches.");
        } else if (matching.size() != overview.servers.size()) {
            page += escapeHtml(texts.trn("Servers {1} of {2} that match ({3} in all).",
                                         "Servers {1} of {2} that match ({3} in all).",
                                         static_cast<long long>(matching.size()),
                                         {number(first + 1) + "–" + number(last), number(matching.size()),
                                          number(overview.servers.size())}));
        } else {
            page += escapeHtml(texts.tr("Servers {1} of {2}.",
                                        {number(first + 1) + "–" + number(last), number(matching.size())}));
        }
        page += "</p>\n";
    }
    appendPageLinks(page, query, current, pages, texts);

    // One section for each run of servers of the same group on this page.
    const std::string* openGroup = nullptr;
    for (std::size_t i = first; i < last; ++i) {
        const ServerSummary& server = *matching[i];
        // A group that runs over a page boundary opens again on the next page, with its heading,
        // because openGroup starts afresh for each page.
        if (!openGroup || *openGroup != server.group) {
            if (openGroup)
                page += "</ul></section>\n";
            openGroup = &server.group;
            page += "<section class=\"group\">";
            if (!server.group.empty()) {
                // A fresh query, so the heading's link leads to the first page of the whole group
                // and drops the state and name filters now in force.
                OverviewQuery inGroup;
                inGroup.group = server.group;
                page += "<h2><a href=\"";
                appendEscapedHtml(page, texts.link(overviewTarget(inGroup, 1)));
                page += "\">";
                appendEscapedHtml(page, server.group);
                page += "</a></h2>";
            }
            page += "<ul class=\"servers\">\n";
        }
        appendServer(page, server, texts);
    }
    // Closes the last section, which no following group has closed. With no servers shown there is
    // nothing to close.
    if (openGroup)
        page += "</ul></section>\n";
    appendPageLinks(page, query, current, pages, texts);

    appendPageEnd(page, overview.generatedAt, overview.timeZone, texts);
    return page;
}

} // namespace quellary::status
