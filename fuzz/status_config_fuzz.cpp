// quellary-status's configuration reader. Properties, for any file:
// - it is read into a configuration or refused with one error that names the file, never both,
//   never an exception or a crash;
// - a configuration read has servers, every text in it free of NUL, unique slugs that are each
//   the one chosen or one made from the name, limits within their bounds, and a known time zone;
//   its title is one line, its site an http or https address, its logo a small PNG, WebP or SVG,
//   and its notices have text, name servers it has and end after they begin;
// - reading it again gives the same.
#include "app/status/slug.h"
#include "app/status/status_config.h"
#include "fuzz/fuzz_check.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace {

using namespace quellary::status;
using quellary::fuzz::require;

bool freeOfNul(std::string_view text) { return text.find('\0') == std::string_view::npos; }

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ConfigReading reading = parseStatusConfig(text, "fuzz.toml");
    require(reading.config.has_value() != !reading.error.empty(), "a configuration or an error, not both");
    if (!reading.config) {
        require(startsWith(reading.error, "fuzz.toml:") || startsWith(reading.error, "fuzz.toml "),
                "the error names the file");
        require(freeOfNul(reading.error), "the error holds no NUL");
        require(parseStatusConfig(text, "fuzz.toml").error == reading.error, "the same error again");
        return 0;
    }
    const StatusConfig& config = *reading.config;
    require(!config.servers.empty(), "servers to check");
    require(config.interval >= std::chrono::seconds(5) && config.interval <= std::chrono::hours(24),
            "the interval within its bounds");
    require(config.slow > std::chrono::milliseconds(0), "slow is more than 0");
    require(config.alerts.after >= 1 && config.alerts.after <= 1000, "after within its bounds");
    require(config.timeZone.empty() || isKnownTimeZone(config.timeZone), "a known time zone");
    require(freeOfNul(config.timeZone), "the time zone holds no NUL");
    for (const std::string& url : config.alerts.urls)
        require(!url.empty() && freeOfNul(url), "alert URLs are whole texts");
    std::set<std::string> slugs;
    for (const WatchedServer& server : config.servers) {
        require(!server.name.empty() && !server.host.empty(), "a server has a name and a host");
        require(freeOfNul(server.name) && freeOfNul(server.host) && freeOfNul(server.group),
                "a server's texts hold no NUL");
        require(!server.slug.empty() && freeOfNul(server.slug), "a slug is a whole text");
        require(slugs.insert(server.slug).second, "slugs are unique");
        if (!server.chosenSlug.empty()) {
            require(isValidSlug(server.chosenSlug), "a chosen slug is valid");
            require(server.slug == server.chosenSlug, "a chosen slug is given");
        } else {
            require(startsWith(server.slug, slugOf(server.name)), "a slug is made from its name");
            require(server.slug.find('/') == std::string::npos && server.slug.find('%') == std::string::npos,
                    "a slug makes one path segment");
        }
    }
    require(config.title.size() <= kMostTitleBytes, "the title within its bound");
    for (const char c : config.title)
        require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "the title is one line");
    std::string scheme = config.site.substr(0, 8);
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    require(config.site.empty() || startsWith(scheme, "http://") || startsWith(scheme, "https://"),
            "the site is an http or https address");
    require(config.site.find_first_of(" \"'<>\\`") == std::string::npos, "the site cannot end an attribute");
    if (config.logo)
        require(config.logo->bytes && config.logo->bytes->size() <= kMostLogoBytes &&
                    (config.logo->type == "image/png" || config.logo->type == "image/webp" ||
                     config.logo->type == "image/svg+xml"),
                "the logo is a small image");
    for (const NoticeConfig& notice : config.notices) {
        require(!notice.text.empty() && notice.text.size() <= kMostNoticeBytes && freeOfNul(notice.text),
                "a notice has a whole text within its bound");
        for (const std::size_t index : notice.servers)
            require(index < config.servers.size(), "a notice names servers of the file");
        if (notice.from && notice.until && !notice.from->local && !notice.until->local)
            require(notice.until->unixSeconds > notice.from->unixSeconds, "a notice ends after it begins");
    }
    const ConfigReading again = parseStatusConfig(text, "fuzz.toml");
    require(again.config && again.config->servers.size() == config.servers.size(), "the same configuration again");
    for (std::size_t i = 0; i < config.servers.size(); ++i)
        require(again.config->servers[i].slug == config.servers[i].slug, "the same slugs again");
    return 0;
}
