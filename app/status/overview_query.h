#pragma once

#include "app/status/language/texts.h"
#include "app/status/server_states.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quellary::status {

// Which servers the overview shows, from its query string: ?group=…&state=…&q=…&page=N.
struct OverviewQuery {
    std::string group;                // the group's name as configured; empty: every group
    std::optional<ServerState> state; // none: every state
    std::string search;               // part of a name, host or slug, letters in either case
    std::size_t page = 1;             // from 1

    // No filter and the first page: the overview everyone asks for.
    bool isDefault() const { return group.empty() && !state && search.empty() && page == 1; }
};

// The servers on one page of the overview.
inline constexpr std::size_t kServersPerPage = 100;

// The query read from query (the target's text after '?', form-encoded: %HH and "+" for a space);
// other parameters are left alone. A message for a state that none is called, a page that is not a
// whole number from 1, or a value that is not valid UTF-8 once decoded, in the language of texts.
std::variant<OverviewQuery, std::string> readOverviewQuery(std::string_view query, const Texts& texts = {});

// The target of the overview for query with its page set to page ("/?state=down&page=2"; "/" for
// the default), each value form-encoded: what the page's links keep.
std::string overviewTarget(const OverviewQuery& query, std::size_t page);

// Whether a server with these texts and state passes query's filters (not its page).
bool passesFilters(const OverviewQuery& query, std::string_view name, std::string_view host, std::string_view slug,
                   std::string_view group, ServerState state);

} // namespace quellary::status
