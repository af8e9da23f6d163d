// The overview's query string (the target's text after '?'). Properties, for any input:
// - it is read into filters or refused with one printable line, never anything else;
// - filters read back from the target the page's links are made of are the same filters;
// - the page drawn for them shows at most a page of servers, each one that passes the filters,
//   and the search text stands escaped in the form;
// - in a language asked for with ?lang=, every link to a server keeps it, and a refusal is a
//   sentence there too;
// - the same bytes as an Accept-Language header give a language only when they name it.
#include "app/status/language/language.h"
#include "app/status/overview_query.h"
#include "app/status/pages/markup_escape.h"
#include "app/status/pages/overview_page.h"
#include "fuzz/fuzz_check.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace {

using namespace quellary::status;
using quellary::fuzz::require;

const StatusOverview& sampleOverview()
{
    static const StatusOverview overview = [] {
        StatusOverview made;
        const char* groups[] = {"", "Europe", "Asia & <Pacific>", "Север"};
        for (int i = 0; i < 230; ++i) {
            ServerSummary server;
            server.slug = "s" + std::to_string(i);
            server.name = (i % 7 == 0 ? "Гиран " : "Aden ") + std::to_string(i);
            server.host = "l2-" + std::to_string(i) + ".example.net";
            server.group = groups[i % 4];
            server.state = kStateFacts[static_cast<std::size_t>(i) % kStateFacts.size()].state;
            made.servers.push_back(server);
        }
        return made;
    }();
    return overview;
}

bool sameFilters(const OverviewQuery& a, const OverviewQuery& b)
{
    return a.group == b.group && a.state == b.state && a.search == b.search && a.page == b.page;
}

std::size_t countOf(const std::string& text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    if (const auto language = preferredLanguage(query)) {
        std::string lower(query);
        for (char& c : lower)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        const std::string_view tag = languageTag(*language);
        require(lower.find(tag.substr(0, 2)) != std::string::npos, "Accept-Language gives only a language it names");
    }
    // A language of its own for each input, as ?lang= would ask for it.
    const Texts texts(kLanguages[size % kLanguages.size()], true);
    const auto read = readOverviewQuery(query, texts);
    if (const auto* error = std::get_if<std::string>(&read)) {
        require(!error->empty() && error->back() == '.', "a refusal is a sentence");
        for (const char c : *error)
            require(static_cast<unsigned char>(c) >= 0x20, "a refusal is one printable line");
        return 0;
    }
    const OverviewQuery& filters = std::get<OverviewQuery>(read);
    const std::string target = overviewTarget(filters, filters.page);
    require(target.starts_with("/"), "a link's target is a path");
    const std::size_t question = target.find('?');
    const auto again = readOverviewQuery(question == std::string::npos ? std::string_view() : std::string_view(target).substr(question + 1));
    require(std::holds_alternative<OverviewQuery>(again), "a link's filters are read back");
    require(sameFilters(std::get<OverviewQuery>(again), filters), "a link keeps the filters");
    for (const char c : target)
        require(c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>', "a link's target is plain ASCII");

    if (filters.page > 4)
        return 0; // past the sample's last page: the last page, as page 3 draws it
    const std::string page = renderOverview(sampleOverview(), filters, texts);
    const std::string kept = "?lang=" + std::string(texts.tag()) + "\"";
    for (std::size_t at = page.find("<a href=\"/server/"); at != std::string::npos;
         at = page.find("<a href=\"/server/", at + 1)) {
        const std::size_t end = page.find('"', at + 9);
        require(end != std::string::npos && page.compare(end + 1 - kept.size(), kept.size(), kept) == 0,
                "a server's link keeps the language asked for");
    }
    const std::size_t rows = countOf(page, "<li class=\"server\"");
    require(rows <= kServersPerPage, "at most a page of servers");
    std::size_t passing = 0;
    for (const ServerSummary& server : sampleOverview().servers) {
        const bool passes = passesFilters(filters, server.name, server.host, server.slug, server.group, server.state);
        passing += passes ? 1 : 0;
        if (!passes)
            require(page.find("id=\"s-" + server.slug + "\"") == std::string::npos, "a server that does not pass is left out");
    }
    require(rows == std::min(passing, kServersPerPage) || filters.page > 1, "the first page is full when it can be");
    require(page.find("name=\"q\" value=\"" + escapeHtml(filters.search) + "\"") != std::string::npos,
            "the search text stands escaped in the form");
    return 0;
}
