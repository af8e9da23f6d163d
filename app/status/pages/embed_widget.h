#pragma once

#include "app/status/language/texts.h"
#include "app/status/status_view.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quellary::status {

// The widget shows at most this many servers; a link to the page counts the rest.
inline constexpr std::size_t kEmbedServers = 25;

// The widget for an <iframe> on another site: a small box without script, refreshed each
// interval, that says what servers add up to and lists them (or, for one server, its state, its
// 30-day uptime and its last check), in the language of texts. heading names it: the page's
// title, a group, or the server. Its links open the status page in a new tab.
std::string renderEmbed(const StatusOverview& overview, const std::vector<const ServerSummary*>& servers,
                        std::string_view heading, bool oneServer, const Texts& texts = {});

// The widget's stylesheet, served at /embed.css.
std::string_view embedStylesheet();

// The widget's Content-Security-Policy: the pages' own, but any site may frame it.
std::string_view embedContentSecurityPolicy();

} // namespace quellary::status
