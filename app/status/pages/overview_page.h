#pragma once

#include "app/status/language/texts.h"
#include "app/status/overview_query.h"
#include "app/status/status_view.h"

#include <string>

namespace quellary::status {

// The overview's headline and the state it is coloured by.
struct OverallLine {
    std::string text;  // "All servers up", "2 of 40 down, 1 partial", …
    ServerState state; // the worst state among the servers (Up when all are)
};

// What the servers add up to. "All servers up" when every server is up (slow ones too, which are
// said after it: "All servers up, 1 slow"); otherwise the count of the worst kind first, out of all
// ("2 of 40 down"), then the others that are not up ("1 partial", "3 slow", "1 in maintenance",
// "2 not checked yet", "1 check not done"). "No servers" for an empty list.
OverallLine overallLine(const StatusOverview& overview, const Texts& texts = {});
// The same of some of them.
OverallLine overallLine(const std::vector<const ServerSummary*>& servers, const Texts& texts = {});

// The page at /: the overall line of every server (in the title too), a form of filters (group,
// state, a part of the name; no script), then the servers that pass them, at most
// kServersPerPage a page with links to the others that keep the filters; by group (groups in the
// order they first appear, servers without a group first), each with its state, login and game
// results, latency, greeting, uptime for the four periods and its bar of days. A page past the
// last shows the last. Refreshes itself every overview.intervalSeconds. In the language of texts,
// whose links (pages, groups, servers) keep it when it was asked for with ?lang=.
std::string renderOverview(const StatusOverview& overview, const OverviewQuery& query = {}, const Texts& texts = {});

} // namespace quellary::status
