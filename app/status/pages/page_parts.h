#pragma once

#include "app/status/language/texts.h"
#include "app/status/status_view.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quellary::status {

// The pieces that the overview and a server's page share. Each appends HTML to page and escapes
// every text it was given.

// The document up to and including <main>: the language, the title, a refresh every
// refreshSeconds (at least 5), the stylesheet, the icon, and links to this page (ownTarget, e.g.
// "/server/aden") in the other languages; the Atom feed at feedPath, called feedTitle, as its
// alternate when given.
void appendPageStart(std::string& page, std::string_view title, int refreshSeconds, const Texts& texts,
                     std::string_view ownTarget, std::string_view feedPath = {}, std::string_view feedTitle = {});

// The footer with the time the page was drawn, and the end of the document.
void appendPageEnd(std::string& page, std::int64_t generatedAt, std::string_view timeZone, const Texts& texts);

// The server's state in words, coloured by its class.
void appendStateBadge(std::string& page, ServerState state, const Texts& texts);

// Beside the state: the locations that cannot reach a server that counts as up; nothing without,
// nor where one location alone has checked it.
void appendUnreachable(std::string& page, const ServerSummary& server, const Texts& texts);

// Login and game results, latency, the greeting and, where several locations have checked it,
// each one's state and latency, as a definition list.
void appendFacts(std::string& page, const ServerSummary& server, const Texts& texts);

// Uptime for 24 h, 7 d, 30 d and 90 d; "history unavailable" in their place when it could not be read.
void appendUptime(std::string& page, const ServerSummary& server, const Texts& texts);

// The bar of days, one segment a day oldest first, each with its tooltip, and its scale;
// "history unavailable" in its place when it could not be read.
void appendDayBar(std::string& page, const ServerSummary& server, const Texts& texts);

} // namespace quellary::status
