/*
 * Reads the overview's filters from a query string, writes them back into link targets and applies
 * them to servers. readOverviewQuery and overviewTarget are counterparts: what one encodes the
 * other decodes, so a new filter has to be added to both and to passesFilters. Reading stops at
 * the first bad value and returns a message instead of a query.
 */
#include "app/status/overview_query.h"

#include "report/utf8_text.h"
#include "text/letter_case.h"
#include "text/percent_decoding.h"

#include <charconv>

namespace quellary::status {

namespace {

// Longer values are refused rather than searched for: no name is that long.
constexpr std::size_t kLongestValue = 200;

void appendFormEncoded(std::string& out, std::string_view text)
{
    constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : text) {
        // Made unsigned because char may be signed, and a negative value would give a wrong index
        // into digits. "é" is the bytes C3 A9 in UTF-8 and comes out as "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~';
        if (plain) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
}

// Tries part at each byte position of text; an empty part is found in any text.
bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    if (part.size() > text.size())
        return false;
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (equalsIgnoringCase(text.substr(at, part.size()), part))
            return true;
    }
    return false;
}

} // namespace

std::variant<OverviewQuery, std::string> readOverviewQuery(std::string_view query, const Texts& texts)
{
    OverviewQuery read;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        const std::string name = formDecoded(pair.substr(0, equals));
        // Skipped before its value is decoded or checked, so a foreign parameter such as lang
        // cannot cause an error here. Empty pairs, as in "a=1&&b=2", end here too.
        if (name != "group" && name != "state" && name != "q" && name != "page")
            continue;
        const std::string value = equals == std::string_view::npos ? std::string() : formDecoded(pair.substr(equals + 1));
        // The limit applies to the decoded bytes: "%41" counts as one, not three.
        if (value.size() > kLongestValue)
            return texts.tr("{1} is longer than {2} bytes.", {name, std::to_string(kLongestValue)});
        // Any difference between validUtf8's result and its input is taken to mean that the
        // decoded bytes were not valid.
        if (validUtf8(value) != value)
            return texts.tr("{1} is not UTF-8 text.", {name});
        if (name == "group") {
            read.group = value;
        } else if (name == "q") {
            read.search = value;
        } else if (name == "state") {
            // An empty state, as a form sends it when nothing is chosen, means no filter and also
            // clears one given earlier. For repeated parameters the last one wins.
            if (value.empty()) {
                read.state.reset();
            } else if (const StateFacts* facts = stateNamed(value)) {
                read.state = facts->state;
            } else {
                std::string known;
                for (const StateFacts& each : kStateFacts)
                    known += (known.empty() ? "" : ", ") + std::string(each.name);
                return texts.tr("state must be one of {1}.", {known});
            }
        } else {
            std::size_t page = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), page);
            // The whole value must be digits: "2x" stops before the end, "-1" is no unsigned
            // number, and one too large for size_t sets error. 0 is read without error, hence the
            // separate test.
            if (value.empty() || error != std::errc() || end != value.data() + value.size() || page < 1)
                return texts.tr("page must be a whole number from 1.");
            read.page = page;
        }
    }
    return read;
}

std::string overviewTarget(const OverviewQuery& query, std::size_t page)
{
    std::string target = "/";
    const auto add = [&](std::string_view name, std::string_view value) {
        // While target is still just "/", this is the first parameter and takes "?"; later ones
        // take "&".
        target += target.size() == 1 ? "?" : "&";
        target += name;
        target += '=';
        appendFormEncoded(target, value);
    };
    if (!query.group.empty())
        add("group", query.group);
    if (query.state)
        add("state", stateName(*query.state));
    if (!query.search.empty())
        add("q", query.search);
    // Page 1 is left out, so that the default overview has the single address "/".
    if (page > 1)
        add("page", std::to_string(page));
    return target;
}

bool passesFilters(const OverviewQuery& query, std::string_view name, std::string_view host, std::string_view slug,
                   std::string_view group, ServerState state)
{
    // The group must match exactly, including case, while the search below ignores case and needs
    // only one of the three texts to match.
    if (!query.group.empty() && group != query.group)
        return false;
    if (query.state && state != *query.state)
        return false;
    return query.search.empty() || containsIgnoringCase(name, query.search) ||
        containsIgnoringCase(host, query.search) || containsIgnoringCase(slug, query.search);
}

} // namespace quellary::status
