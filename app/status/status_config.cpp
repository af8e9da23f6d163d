/*
 * Turns the TOML text of a configuration file into a StatusConfig, or into one error message that
 * names the place of the mistake. readStatusConfig reads the file and hands its text to
 * parseStatusConfig, which screens the bytes, lets toml++ build the tree and has configOf walk it.
 * Below configOf, a function for each kind of setting checks a node and converts it; the first
 * mistake throws a ConfigError, which parseStatusConfig turns into text, so later mistakes show
 * only once that one is mended. Order matters inside configOf: the file-wide handshake comes
 * before the servers, and the servers' slugs are settled before the notices that name them.
 * unixTimeOf and pageExtrasOf work afterwards on a finished config, where local times become Unix
 * times.
 */
#include "app/status/status_config.h"

#include "app/status/duration_text.h"
#include "app/status/page_logo.h"
#include "app/status/slug.h"
#include "text/letter_case.h"

// toml++ makes its internal checks assumptions that the compiler may act on when NDEBUG is set,
// and a table header such as "[[{x]]" breaks one of them (its error path then may be dropped).
// Here they are checks that do nothing, so that its own error path stays; this is the one file
// that includes it.
#pragma push_macro("NDEBUG")
#undef NDEBUG
#define TOML_ASSERT(expr) static_cast<void>(0)
#include <toml++/toml.h>
#pragma pop_macro("NDEBUG")

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace quellary::status {

namespace {

// A mistake in the file, at the place it was found.
struct ConfigError {
    toml::source_position at;
    std::string message;
};

// Reports the mistake at the start of node. Because it does not return, callers may use a pointer
// right after testing it, and functions such as durationOf may end in it without a value.
[[noreturn]] void fail(const toml::node& node, std::string message)
{
    throw ConfigError{node.source().begin, std::move(message)};
}

// A text as an error message may quote it: control characters written as \u escapes.
std::string shown(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, pass for
        // control characters and spoil UTF-8 text, which is to go through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Refuses a key outside known, so that a misspelt setting is reported instead of being passed over
// in silence. The error points at the key, not at its value; where ends the message, for example "
// in [[server]]".
void refuseUnknownKeys(const toml::table& table, const std::set<std::string>& known, const std::string& where)
{
    for (const auto& [key, value] : table)
        if (!known.count(std::string(key.str())))
            throw ConfigError{key.source().begin, "unknown key \"" + shown(key.str()) + "\"" + where};
}

// A length of time: a bare number counts as seconds, a text carries its unit ("60s", "1.5s").
std::chrono::milliseconds durationOf(const toml::node& node, const std::string& key)
{
    if (const auto* integer = node.as_integer()) {
        // The upper bound also keeps the conversion to milliseconds well inside 64 bits:
        // 100,000,000 s are 10^11 ms.
        if (integer->get() < 0 || integer->get() > 100'000'000)
            fail(node, key + " is out of range");
        return std::chrono::seconds(integer->get());
    }
    if (const auto* floating = node.as_floating_point()) {
        const double seconds = floating->get();
        // Written as a negated comparison so that NaN, for which each comparison is false, is
        // refused too; infinity falls to the second test.
        if (!(seconds >= 0) || seconds > 1e8)
            fail(node, key + " is out of range");
        // The added half rounds to the nearest millisecond, since the cast cuts off: 0.0006 s
        // gives 1.1 and so 1 ms, 0.0004 s gives 0.9 and so 0 ms.
        return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
    }
    if (const auto* text = node.as_string()) {
        if (const auto duration = parseDuration(text->get()))
            return *duration;
        fail(node, key + " \"" + shown(text->get()) + "\" is not a length of time (for example \"60s\", \"500ms\", \"2d\")");
    }
    fail(node, key + " must be a number of seconds or a text such as \"60s\"");
}

// A text setting. A NUL is refused: the C functions it reaches would see only the part before it.
std::string textOf(const toml::node& node, const std::string& key)
{
    const auto* text = node.as_string();
    if (!text)
        fail(node, key + " must be a text");
    if (text->get().find('\0') != std::string::npos)
        fail(node, key + " contains a NUL character");
    return text->get();
}

// game_handshake = "CHRONICLE[:PROTOCOL]", or "none" for no handshake.
std::optional<GameHandshake> gameHandshakeOf(const toml::node& node)
{
    const std::string text = textOf(node, "game_handshake");
    // An empty result is a valid answer here, meaning no handshake; a text that cannot be read
    // throws instead, so callers need not tell the two apart.
    if (equalsIgnoringCase(text, "none"))
        return std::nullopt;
    if (auto handshake = parseGameHandshake(text))
        return handshake;
    fail(node, "game_handshake \"" + shown(text) + "\" is not CHRONICLE or CHRONICLE:PROTOCOL (a number up to " +
                   "2147483647) nor \"none\"; the chronicles: " + chronicleListText());
}

// login = "HOST[:PORT]" or game = "HOST[:PORT]", the port defaultPort when none is given.
HostAndPort serverPlaceOf(const toml::node& node, const std::string& key, std::uint16_t defaultPort)
{
    const std::string text = textOf(node, key);
    std::string error;
    std::optional<HostAndPort> place = hostAndPortOf(text, defaultPort, error);
    if (!place)
        fail(node, key + " \"" + shown(text) + "\" is not HOST or HOST:PORT: " + error);
    return *place;
}

// A one-line text of at most most bytes, not empty: no control characters.
std::string lineOf(const toml::node& node, const std::string& key, std::size_t most)
{
    std::string text = textOf(node, key);
    if (text.empty())
        fail(node, key + " is empty");
    // The limit counts bytes, not characters: a letter beyond ASCII takes two or more of them in
    // UTF-8.
    if (text.size() > most)
        fail(node, key + " is longer than " + std::to_string(most) + " bytes");
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            fail(node, key + " contains a control character");
    return text;
}

// site = "https://…": an http or https address with a host, nothing that could end an attribute.
std::string siteOf(const toml::node& node)
{
    std::string site = lineOf(node, "site", kMostSiteBytes);
    // Only the scheme is compared in lower case; the address is returned with its letters as
    // written.
    const std::string lower = lowerAsciiText(site);
    // The length of the scheme is also the place where the host begins; 0 means that neither
    // scheme was found.
    const std::size_t schemeEnd = lower.starts_with("https://") ? 8 : lower.starts_with("http://") ? 7 : 0;
    const auto refuse = [&] {
        fail(node, "site \"" + shown(site) + "\" is not an http:// or https:// address with a host");
    };
    if (schemeEnd == 0)
        refuse();
    // The host, with its port if there is one, runs to the first "/", "?" or "#", or to the end.
    // With the host starting at 8 and a slash at 17, it is the 9 bytes between.
    const std::size_t hostEnd = site.find_first_of("/?#", schemeEnd);
    const std::string host = site.substr(schemeEnd, hostEnd == std::string::npos ? std::string::npos : hostEnd - schemeEnd);
    // A port alone is no host, and a user name before "@" is refused. Only the host part is
    // searched, so an "@" later in the path is allowed.
    if (host.empty() || host.front() == ':' || host.find('@') != std::string::npos)
        refuse();
    // Control characters need no test here, as lineOf has refused them already.
    for (const char c : site)
        if (c == ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == '`')
            refuse();
    return site;
}

// logo = "/path/logo.png", a relative path from the configuration file's folder.
PageLogo logoOf(const toml::node& node, const std::string& sourceName)
{
    std::string path = textOf(node, "logo");
    if (path.empty())
        fail(node, "logo is empty");
    // The name is joined to the folder part of sourceName: "logo.png" beside
    // "/etc/app/status.toml" becomes "/etc/app/logo.png". When sourceName has no slash the path
    // stays relative to the working directory.
    if (path.front() != '/') {
        const std::size_t slash = sourceName.rfind('/');
        if (slash != std::string::npos)
            path = sourceName.substr(0, slash + 1) + path;
    }
    std::string error;
    std::optional<PageLogo> logo = readPageLogo(path, error);
    // The message shows the joined path, so that a reader sees where the logo was looked for.
    if (!logo)
        fail(node, "logo \"" + shown(path) + "\" " + error);
    return std::move(*logo);
}

// from and until: a TOML date and time, with an offset or local, or a local date (its midnight).
ConfiguredTime configuredTimeOf(const toml::node& node, const std::string& key)
{
    const auto check = [&](int year) {
        if (year < 1970 || year > 9999)
            fail(node, key + " must lie between the years 1970 and 9999");
    };
    ConfiguredTime time;
    // A date alone is always local. Only its day is filled in; the time of day keeps the defaults
    // of ConfiguredTime.
    if (const auto* date = node.as_date()) {
        const toml::date& d = date->get();
        check(d.year);
        time.local = true;
        time.year = d.year, time.month = d.month, time.day = d.day;
        return time;
    }
    const auto* moment = node.as_date_time();
    if (!moment)
        fail(node, key + " must be a date and time, such as 2027-01-04T07:00:00Z, or 2027-01-04T07:00:00 in the "
                         "service's time zone (without quotes)");
    const toml::date_time& at = moment->get();
    check(at.date.year);
    time.year = at.date.year, time.month = at.date.month, time.day = at.date.day;
    // A leap second, written as 60, is taken as 59.
    time.hour = at.time.hour, time.minute = at.time.minute, time.second = std::min<int>(at.time.second, 59);
    // Without an offset the moment cannot be fixed yet: the fields stay as written and unixTimeOf
    // works them out later in the time zone then in force.
    if (!at.offset) {
        time.local = true;
        return time;
    }
    std::tm parts{};
    parts.tm_year = time.year - 1900, parts.tm_mon = time.month - 1, parts.tm_mday = time.day;
    parts.tm_hour = time.hour, parts.tm_min = time.minute, parts.tm_sec = time.second;
    // timegm reads the fields as if they were UTC, and taking the offset away gives the true
    // moment: 07:00 at +02:00 is 07:00 less 120 minutes, 05:00 UTC.
    time.unixSeconds = static_cast<std::int64_t>(timegm(&parts)) - at.offset->minutes * 60;
    return time;
}

// The indexes of the servers that entry names, by name or slug.
std::vector<std::size_t> noticeServersOf(const toml::node& node, const std::vector<WatchedServer>& servers)
{
    const auto* list = node.as_array();
    if (!list)
        fail(node, "servers must be a list of server names or slugs");
    // The results are positions in servers, so that list must keep its order for as long as the
    // notice is used.
    std::vector<std::size_t> indexes;
    for (const toml::node& entry : *list) {
        const std::string wanted = textOf(entry, "a server of a notice");
        bool found = false;
        for (std::size_t i = 0; i < servers.size(); ++i) {
            // The search goes on after a match, so a name that several servers share brings in
            // each of them. The slug comparison needs slugs that are settled already.
            if (servers[i].name == wanted || servers[i].slug == wanted || servers[i].chosenSlug == wanted) {
                found = true;
                // A server named twice, say once by name and once by slug, is listed once.
                if (std::find(indexes.begin(), indexes.end(), i) == indexes.end())
                    indexes.push_back(i);
            }
        }
        if (!found)
            fail(entry, "no [[server]] is named \"" + shown(wanted) + "\" nor has that slug");
    }
    // An entry without a match has thrown above, so this is reached only for an empty list. It is
    // refused because an empty list of servers in a notice stands for a notice about every server.
    if (indexes.empty())
        fail(node, "servers is empty: leave it out for a notice about every server");
    return indexes;
}

// Reads one [[notice]]. servers must carry their settled slugs, since the notice may name them
// that way.
NoticeConfig noticeOf(const toml::node& node, const std::vector<WatchedServer>& servers)
{
    const auto* table = node.as_table();
    if (!table)
        fail(node, "each [[notice]] must be a table");
    refuseUnknownKeys(*table, {"text", "from", "until", "servers"}, " in [[notice]]");
    NoticeConfig notice;
    const toml::node* text = table->get("text");
    if (!text)
        fail(node, "a [[notice]] has no text");
    notice.text = textOf(*text, "text");
    // A text of nothing but blanks counts as empty, yet the text itself is kept untrimmed, line
    // breaks included.
    const bool blank = std::all_of(notice.text.begin(), notice.text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    });
    if (blank)
        fail(*text, "text is empty");
    if (notice.text.size() > kMostNoticeBytes)
        fail(*text, "text is longer than " + std::to_string(kMostNoticeBytes) + " bytes");
    if (const toml::node* from = table->get("from"))
        notice.from = configuredTimeOf(*from, "from");
    if (const toml::node* until = table->get("until")) {
        notice.until = configuredTimeOf(*until, "until");
        // Local times are compared as they read; one of each kind waits for the time zone.
        if (notice.from && notice.from->local == notice.until->local) {
            // For two times with an offset the moment decides first. For two local times
            // configuredTimeOf sets no unixSeconds, so the written fields decide, from the year
            // down to the second.
            const auto key = [](const ConfiguredTime& t) {
                return std::tuple(t.unixSeconds, t.year, t.month, t.day, t.hour, t.minute, t.second);
            };
            // Equal times are refused as well, since such a notice would last no time at all.
            if (key(*notice.until) <= key(*notice.from))
                fail(*until, "until must come after from");
        }
    }
    if (const toml::node* named = table->get("servers"))
        notice.servers = noticeServersOf(*named, servers);
    return notice;
}

// Reads one [[server]]. fileHandshake is the file-wide setting and must have been read before; the
// slug is left for configOf to settle once every server is known.
WatchedServer serverOf(const toml::node& node, const std::optional<GameHandshake>& fileHandshake)
{
    const auto* table = node.as_table();
    if (!table)
        fail(node, "each [[server]] must be a table");
    refuseUnknownKeys(*table, {"name", "host", "login", "game", "group", "slug", "maintenance", "game_handshake"},
                      " in [[server]]");
    WatchedServer server;
    const toml::node* name = table->get("name");
    const toml::node* host = table->get("host");
    const toml::node* login = table->get("login");
    if (!name)
        fail(node, "a [[server]] has no name");
    if (!host && !login)
        fail(node, "a [[server]] has no host (or login = \"HOST[:PORT]\")");
    // Both keys set the login server's host, so giving the two together would leave it open which
    // one holds.
    if (host && login)
        fail(*login, "give host or login, not both: host is the short form of login = \"HOST:2106\"");
    server.name = textOf(*name, "name");
    if (server.name.empty())
        fail(*name, "name is empty");
    // The short form sets the host alone and leaves the login port at its default; login may
    // change the port too.
    if (host) {
        server.host = textOf(*host, "host");
        if (server.host.empty())
            fail(*host, "host is empty");
    } else {
        const HostAndPort place = serverPlaceOf(*login, "login", kLoginServerPort);
        server.host = place.host;
        server.places.loginPort = place.port;
    }
    if (const toml::node* game = table->get("game")) {
        const HostAndPort place = serverPlaceOf(*game, "game", kGameServerPort);
        // The login server's own host keeps the short form.
        if (place.host != server.host)
            server.places.gameHost = place.host;
        server.places.gamePort = place.port;
    }
    if (const toml::node* group = table->get("group"))
        server.group = textOf(*group, "group");
    if (const toml::node* slug = table->get("slug")) {
        server.chosenSlug = textOf(*slug, "slug");
        // Only the form is checked here. Whether two servers chose the same slug is checked in
        // configOf, which sees them all.
        if (!isValidSlug(server.chosenSlug))
            fail(*slug, "slug \"" + shown(server.chosenSlug) +
                            "\" must be 1 to 100 of a-z, 0-9 and \"-\" (not at either end, nor two together)");
    }
    // The file-wide handshake is the starting value and the server's own replaces it. A server's
    // "none" yields an empty value and so switches the handshake off for that server alone.
    server.gameHandshake = fileHandshake;
    if (const toml::node* handshake = table->get("game_handshake"))
        server.gameHandshake = gameHandshakeOf(*handshake);
    if (const toml::node* maintenance = table->get("maintenance")) {
        const auto* list = maintenance->as_array();
        if (!list)
            fail(*maintenance, "maintenance must be a list of windows, such as [\"Mon 07:00-07:30\"]");
        for (const toml::node& window : *list) {
            std::string error;
            const auto parsed = parseMaintenanceWindow(textOf(window, "a maintenance window"), error);
            // One window that cannot be read fails the whole file, at that window's own place,
            // rather than being left out.
            if (!parsed)
                fail(window, error);
            server.maintenance.push_back(*parsed);
        }
    }
    return server;
}

AlertSettings alertsOf(const toml::node& node)
{
    const auto* table = node.as_table();
    if (!table)
        fail(node, "alerts must be a table");
    refuseUnknownKeys(*table, {"urls", "after"}, " in [alerts]");
    AlertSettings alerts;
    if (const toml::node* urls = table->get("urls")) {
        const auto* list = urls->as_array();
        if (!list)
            fail(*urls, "urls must be a list of Apprise URLs");
        for (const toml::node& url : *list) {
            // Stored before the test for emptiness; that does no harm, as a failure throws and
            // alerts is dropped with the rest.
            alerts.urls.push_back(textOf(url, "an alert URL"));
            if (alerts.urls.back().empty())
                fail(url, "an alert URL is empty");
        }
    }
    if (const toml::node* after = table->get("after")) {
        const auto* count = after->as_integer();
        // The node must be a TOML integer: 2.0 is a floating-point value and is refused. The range
        // is checked before the cast to int, so nothing is cut off.
        if (!count || count->get() < 1 || count->get() > 1000)
            fail(*after, "after must be a whole number from 1 to 1000");
        alerts.after = static_cast<int>(count->get());
    }
    return alerts;
}

std::vector<std::string> trustedProxiesOf(const toml::node& node)
{
    const auto* list = node.as_array();
    if (!list)
        fail(node, "trusted_proxies must be a list of addresses");
    std::vector<std::string> proxies;
    for (const toml::node& entry : *list) {
        std::string address = textOf(entry, "a trusted proxy");
        // Sixteen bytes hold an IPv6 address, the larger of the two kinds. The parsed bytes are
        // used for the check only; the address is kept as the text that was written.
        unsigned char bytes[16];
        if (inet_pton(AF_INET, address.c_str(), bytes) != 1 && inet_pton(AF_INET6, address.c_str(), bytes) != 1)
            fail(entry, "trusted proxy \"" + shown(address) + "\" is not an IPv4 or IPv6 address");
        proxies.push_back(std::move(address));
    }
    return proxies;
}

// database = "FILE", "postgresql://...", or "env:NAME" for the environment's NAME.
std::string databaseOf(const toml::node& node)
{
    const std::string text = textOf(node, "database");
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with "env:".
    if (text.rfind("env:", 0) != 0) {
        if (text.empty())
            fail(node, "database must name a file or a PostgreSQL database");
        return text;
    }
    const std::string name = text.substr(4);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    // "env:" without a name, a variable that is not set and one that is set but empty all end in
    // the same error. The message names the variable and does not show a value.
    if (!value || !*value)
        fail(node, "database is to come from the environment variable \"" + shown(name) + "\", which is not set");
    // The value is copied into the returned string, so a later change of the environment does not
    // reach it. It is taken literally: an "env:" at its start is not followed again.
    return value;
}

HistoryRetention retentionOf(const toml::node& node)
{
    const auto* table = node.as_table();
    if (!table)
        fail(node, "history must be a table");
    refuseUnknownKeys(*table, {"raw", "hourly", "daily"}, " in [history]");
    HistoryRetention retention;
    // An absent key leaves into at the default from HistoryRetention. The bound is tested after
    // the fraction of a second is cut off, so what is compared is what is stored.
    const auto read = [table](const char* key, std::chrono::seconds& into, std::chrono::seconds least) {
        if (const toml::node* value = table->get(key)) {
            into = std::chrono::duration_cast<std::chrono::seconds>(durationOf(*value, key));
            // The message gives the bound in hours: 7 days are 604800 s, so 168 h, and 90 days are
            // 2160 h.
            if (into < least)
                fail(*value, std::string(key) + " must be at least " + std::to_string(least.count() / 3600) + " h");
        }
    };
    read("raw", retention.raw, std::chrono::hours(24));
    read("hourly", retention.hourly, std::chrono::hours(24 * 7));
    read("daily", retention.daily, std::chrono::hours(24 * 90));
    return retention;
}

// One of the pages' languages by its tag, letters in either case: "ru", "pt-BR".
Language languageOf(const toml::node& node)
{
    const std::string tag = textOf(node, "language");
    std::string known;
    for (const Language language : kLanguages) {
        if (equalsIgnoringCase(tag, languageTag(language)))
            return language;
        // The list grows with each language that does not match, so it is complete exactly when
        // the loop runs out, the one case in which the message needs it.
        known += (known.empty() ? "\"" : ", \"") + std::string(languageTag(language)) + "\"";
    }
    fail(node, "language must be one of " + known + ", not \"" + shown(tag) + "\"");
}

// Builds the whole configuration from the root table. Settings that are absent keep the defaults
// of StatusConfig. sourceName is needed for finding the logo beside the file.
StatusConfig configOf(const toml::table& root, const std::string& sourceName)
{
    refuseUnknownKeys(root, {"interval", "slow", "timezone", "language", "trusted_proxies", "game_handshake", "server",
                             "alerts", "history", "location", "quorum", "database", "title", "site", "logo", "notice"}, "");
    StatusConfig config;
    if (const toml::node* title = root.get("title"))
        config.title = lineOf(*title, "title", kMostTitleBytes);
    if (const toml::node* site = root.get("site"))
        config.site = siteOf(*site);
    if (const toml::node* logo = root.get("logo"))
        config.logo = logoOf(*logo, sourceName);
    if (const toml::node* interval = root.get("interval")) {
        const auto length = durationOf(*interval, "interval");
        // Both bounds are tested in milliseconds, before the fraction is cut off: 4.9 s is
        // refused, while 5.9 s passes and becomes 5 s.
        if (length < std::chrono::seconds(5))
            fail(*interval, "interval must be at least 5 s");
        if (length > std::chrono::hours(24))
            fail(*interval, "interval must be at most 24 h");
        config.interval = std::chrono::duration_cast<std::chrono::seconds>(length);
    }
    if (const toml::node* slow = root.get("slow")) {
        config.slow = durationOf(*slow, "slow");
        // Catches not only 0 but also a positive number that durationOf rounds down to 0 ms, such
        // as 0.0004.
        if (config.slow <= std::chrono::milliseconds(0))
            fail(*slow, "slow must be more than 0");
    }
    if (const toml::node* zone = root.get("timezone")) {
        config.timeZone = textOf(*zone, "timezone");
        if (!isKnownTimeZone(config.timeZone))
            fail(*zone, "unknown time zone \"" + shown(config.timeZone) + "\"");
    }
    if (const toml::node* language = root.get("language"))
        config.language = languageOf(*language);
    if (const toml::node* proxies = root.get("trusted_proxies"))
        config.trustedProxies = trustedProxiesOf(*proxies);
    // Must come before the servers are read: serverOf copies this value into each server that sets
    // none of its own.
    if (const toml::node* handshake = root.get("game_handshake"))
        config.gameHandshake = gameHandshakeOf(*handshake);
    if (const toml::node* location = root.get("location")) {
        config.location = textOf(*location, "location");
        if (const std::string problem = locationProblem(config.location); !problem.empty())
            fail(*location, "location \"" + shown(config.location) + "\" " + problem);
    } else {
        config.location = defaultLocation();
    }
    if (const toml::node* database = root.get("database"))
        config.database = databaseOf(*database);
    if (const toml::node* quorum = root.get("quorum")) {
        const auto* count = quorum->as_integer();
        if (!count)
            fail(*quorum, "quorum must be a whole number of locations");
        if (count->get() < 1 || count->get() > 1000)
            fail(*quorum, "quorum must be from 1 to 1000 locations");
        config.quorum = static_cast<int>(count->get());
    }
    if (const toml::node* servers = root.get("server")) {
        // A single [server] table is not an array and is refused here, with a hint at the double
        // brackets.
        const auto* list = servers->as_array();
        if (!list)
            fail(*servers, "servers are given as [[server]] tables");
        for (const toml::node& server : *list)
            config.servers.push_back(serverOf(server, config.gameHandshake));
    }
    if (const toml::node* alerts = root.get("alerts"))
        config.alerts = alertsOf(*alerts);
    if (const toml::node* history = root.get("history"))
        config.retention = retentionOf(*history);
    // No node can be blamed for something that is absent, so the position is left empty and the
    // message names just the file.
    if (config.servers.empty())
        throw ConfigError{{}, "no server to check: add a [[server]] with a name and a host"};

    // A slug chosen twice is a mistake; the place of each is kept to say so.
    if (const toml::node* servers = root.get("server")) {
        std::unordered_map<std::string, toml::source_position> chosenAt;
        const auto& list = *servers->as_array();
        for (std::size_t i = 0; i < list.size(); ++i) {
            // serverOf added one server for each entry, in order, so i stands for the same server
            // in both lists.
            const std::string& chosen = config.servers[i].chosenSlug;
            if (chosen.empty())
                continue;
            // Neither pointer can be null here: serverOf accepted the entry as a table, and a
            // chosen slug that is not empty can only have come from this key.
            const toml::node& slug = *list[i].as_table()->get("slug");
            // try_emplace leaves an existing entry alone, so a third use of the same slug is still
            // told the line of the first.
            const auto [first, fresh] = chosenAt.try_emplace(chosen, slug.source().begin);
            if (!fresh)
                fail(slug, "slug \"" + chosen + "\" is chosen at line " + std::to_string(first->second.line) +
                               " already");
        }
    }
    // Must stand between the servers and the notices, because noticeServersOf also matches servers
    // by their settled slug.
    settleSlugsWithoutHistory(config);
    if (const toml::node* notices = root.get("notice")) {
        const auto* list = notices->as_array();
        if (!list)
            fail(*notices, "notices are given as [[notice]] tables");
        for (const toml::node& notice : *list)
            config.notices.push_back(noticeOf(notice, config.servers));
    }
    return config;
}

} // namespace

// Says what is wrong with a location, as the end of a sentence that callers begin with the quoted
// text; an empty result means that nothing is wrong.
std::string locationProblem(std::string_view text)
{
    if (text.empty())
        return "is empty";
    if (text.size() > kLongestLocation)
        return "is longer than " + std::to_string(kLongestLocation) + " bytes";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return "contains a control character";
    }
    // front and back need a text that is not empty, which the first test has made sure of.
    if (text.front() == ' ' || text.back() == ' ')
        return "starts or ends with a blank";
    return {};
}

std::string defaultLocation()
{
    // The zeroed buffer and the length one short of its size keep a terminating NUL in place, even
    // if a long host name is cut off without one.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "local";
    const std::string host = name;
    // The host name has to meet the same rules as a configured location; one that is empty, too
    // long or otherwise unfit gives way to "local".
    return locationProblem(host).empty() ? host : "local";
}

namespace {

// "FILE:LINE:COLUMN: message", or "FILE: message" for the file as a whole.
std::string placed(const std::string& sourceName, const toml::source_position& at, const std::string& message)
{
    // Real lines count from 1, so 0 is free to mean that there is no place to give.
    if (at.line == 0)
        return sourceName + ": " + message;
    return sourceName + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + message;
}

// Leaves config empty, which is how a caller tells a failed reading from a good one.
ConfigReading failedReading(std::string error)
{
    ConfigReading reading;
    reading.error = std::move(error);
    return reading;
}

// The line and column of the byte at offset, both from 1.
toml::source_position positionAt(std::string_view text, std::size_t offset)
{
    const std::string_view before = text.substr(0, offset);
    const std::size_t lineStart = before.rfind('\n');
    toml::source_position at{};
    at.line = static_cast<toml::source_index>(1 + std::count(before.begin(), before.end(), '\n'));
    // Columns count characters, as toml++'s do: UTF-8's continuation bytes are no columns.
    const std::string_view line = before.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1);
    const auto continuations = std::count_if(line.begin(), line.end(), [](char c) {
        // Continuation bytes have the form 10xxxxxx, so masking the two top bits leaves 0x80. A
        // two-byte letter thus moves the column on by one.
        return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    });
    at.column = static_cast<toml::source_index>(line.size() - static_cast<std::size_t>(continuations) + 1);
    return at;
}

// A character that toml++ is not given, and why.
struct StrayCharacter {
    // Counted in bytes from the start of the text, a byte order mark included, as positionAt
    // expects.
    std::size_t offset;
    // Points at a string literal, so it stays valid and nobody has to free it.
    const char* why;
};

// Where the first byte beyond ASCII stands that toml++ would ask about: outside TOML's texts
// ("...", '...', """...""", '''...''') and comments, or right after a backslash in a multi-line
// text; none when there is none. toml++ reads a value that starts with no quote, bracket or
// brace (a number, a date) on through everything up to a blank, ",", "]", "}" or "#", quotes
// included, so such a run is followed as it does. A leading byte order mark is allowed.
std::optional<StrayCharacter> firstNonAsciiOutsideTexts(std::string_view text)
{
    // Plain is the state between tokens; Key and Value are bare runs without quotes; Basic and
    // Literal are texts in double and single quotes, each with a multi-line form. Only
    // double-quoted texts know the backslash.
    enum class In { Plain, Comment, Basic, Literal, MultiBasic, MultiLiteral, Key, Value };
    In in = In::Plain;
    const auto runOf = [&](std::size_t at, char quote) {
        std::size_t end = at;
        while (end < text.size() && text[end] == quote)
            ++end;
        return end - at;
    };
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto outside = [](std::size_t at) {
        return StrayCharacter{at, "a character beyond ASCII outside a text (in \"\") or a comment"};
    };
    char last = '\n';       // the last character outside texts and comments, blanks left out
    std::vector<char> open; // '[' arrays, 'h' table headers, '{' inline tables
    // A header cannot go on past its line, so a line break drops one that was left unclosed, with
    // all that was opened inside it. Arrays may span lines and stay open.
    const auto endHeaderAtLineEnd = [&] {
        if (!open.empty() && open.front() == 'h')
            open.clear();
    };
    std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const bool beyondAscii = static_cast<unsigned char>(c) >= 0x80;
        switch (in) {
        case In::Key:
            if (beyondAscii)
                return outside(i);
            // Other characters belong to the key and keep the run going. A blank or one of these
            // marks ends it and falls through, so that the same character is handled as plain at
            // once.
            if (!isBlank(c) && std::string_view("=.]},#\"'[").find(c) == std::string_view::npos)
                break;
            in = In::Plain;
            [[fallthrough]];
        case In::Plain:
            if (beyondAscii)
                return outside(i);
            if (isBlank(c)) {
                if (c == '\n') {
                    last = '\n';
                    endHeaderAtLineEnd();
                }
            } else if (c == '#') {
                in = In::Comment;
            } else if (c == '"' || c == '\'') {
                // A quote opens a text only where a key or a value may start: at the start of a
                // line or after one of these marks. Elsewhere it is merely noted in last, and
                // scanning stays outside texts.
                if (std::string_view("\n=[,{.").find(last) != std::string_view::npos) {
                    // Three quotes open a multi-line text. An empty text "" is a run of two: the
                    // first quote opens it and the next one closes it.
                    const bool multi = runOf(i, c) >= 3;
                    in = c == '"' ? (multi ? In::MultiBasic : In::Basic) : (multi ? In::MultiLiteral : In::Literal);
                    // Skips the second and third opening quote; the loop's own step passes the
                    // first.
                    if (multi)
                        i += 2;
                }
                last = c;
            } else if (c == '[') {
                // In "[[server]]" the first bracket stands at the start of a line with nothing
                // open, and the second follows an open header, so both count as header. In "x =
                // [1]" last is "=", so the bracket opens an array.
                const bool header = (last == '\n' && open.empty()) || (!open.empty() && open.back() == 'h');
                open.push_back(header ? 'h' : '[');
                last = c;
            } else if (c == '{') {
                open.push_back('{');
                last = c;
            } else if (c == ']' || c == '}') {
                // Any closing mark takes away the innermost opening, whether or not the kinds
                // agree; judging a mismatch is left to toml++.
                if (!open.empty())
                    open.pop_back();
                last = c;
            } else if (c == '=' || c == ',' || c == '.') {
                last = c;
            } else {
                // A bare run: a value after "=" and in arrays, a key elsewhere.
                const bool inArray = !open.empty() && open.back() == '[';
                in = (last == '=' || ((last == '[' || last == ',') && inArray)) ? In::Value : In::Key;
                // Stands for a bare run of any kind. It is none of the marks tested above, so a
                // quote straight after the run does not open a text.
                last = 'x';
            }
            break;
        case In::Value:
            if (beyondAscii)
                return outside(i);
            if (isBlank(c) || std::string_view(",]}#").find(c) != std::string_view::npos) {
                in = In::Plain;
                // The character that ends the value may be a comma or a bracket that last and open
                // must learn of. In "[1,2]" the comma is read a second time, as plain, and lets
                // the 2 start a value.
                --i; // read again as plain
            }
            break;
        case In::Comment:
            if (c == '\n') {
                in = In::Plain;
                // The line break ends the comment and the line alike, so a "[" that comes next may
                // start a header again.
                last = '\n';
                endHeaderAtLineEnd();
            }
            break;
        case In::Basic:
        case In::Literal:
            // Skipping the character after the backslash keeps an escaped quote from ending the
            // text.
            if (c == '\\' && in == In::Basic)
                ++i;
            else if (c == '\n' || (c == '"' && in == In::Basic) || (c == '\'' && in == In::Literal))
                in = In::Plain, last = c;
            break;
        case In::MultiBasic:
        case In::MultiLiteral: {
            const char quote = in == In::MultiBasic ? '"' : '\'';
            if (c == '\\' && in == In::MultiBasic) {
                // After a backslash, and after the blanks and line breaks that a line-ending
                // backslash takes away, toml++ asks whether a character is a blank: not one beyond
                // ASCII.
                std::size_t next = i + 1;
                while (next < text.size() && isBlank(text[next]))
                    ++next;
                if (next < text.size() && static_cast<unsigned char>(text[next]) >= 0x80)
                    return StrayCharacter{next, next == i + 1 ? "a character beyond ASCII right after a backslash"
                                                              : "a character beyond ASCII first after a line-ending "
                                                                "backslash (toml++ cannot read it there)"};
                // Without blanks the escaped character is skipped too. With blanks, the character
                // after them must still be looked at, as it may be a closing quote: a backslash at
                // 10 and blanks up to 13 make next 14, so i becomes 13 and the loop steps to 14.
                i = next == i + 1 ? i + 1 : next - 1;
            } else if (c == quote) {
                // Up to two quotes may stand before the closing three; the whole run ends it.
                const std::size_t run = runOf(i, quote);
                // One or two quotes are part of the text; five in a row are two of text and three
                // that close. last still holds the quote noted when the text was opened.
                if (run >= 3)
                    in = In::Plain;
                i += run - 1;
            }
            break;
        }
        }
    }
    return std::nullopt;
}

// A name in the zone database: parts of letters, digits, "_", "-" and "+" joined by "/".
bool isZoneName(const std::string& name)
{
    // The checks here keep a name inside the zone folder: a dot is not allowed, so ".." cannot
    // occur, and a leading slash would make an empty first part.
    if (name.empty() || name.size() > 255)
        return false;
    std::size_t partStart = 0;
    // Runs one step past the end so that the last part is checked like those before a slash; a
    // trailing or doubled slash shows up as an empty part.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            // "Etc/GMT+5" passes, since the sign stands inside its part; "Etc/+5" does not.
            if (i == partStart || name[partStart] == '-' || name[partStart] == '+')
                return false;
            partStart = i + 1;
            continue;
        }
        const char c = name[i];
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '-' || c == '+';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

// Gives one wish for each server, in the order of config.servers, which is what lets the settled
// slugs be matched to servers by position.
std::vector<SlugWish> slugWishesOf(const StatusConfig& config)
{
    std::vector<SlugWish> wishes;
    wishes.reserve(config.servers.size());
    for (const WatchedServer& server : config.servers)
        wishes.push_back({{server.name, server.group, server.host}, server.chosenSlug});
    return wishes;
}

// Settles the slugs from this configuration alone, with no earlier records to heed, and overwrites
// whatever slug each server had.
void settleSlugsWithoutHistory(StatusConfig& config)
{
    const SlugSettlement settled = settleSlugs(slugWishesOf(config), {});
    for (std::size_t i = 0; i < config.servers.size(); ++i)
        config.servers[i].slug = settled.slugs[i];
}

// Gives the moment that a configured time stands for. A local time is worked out in the process's
// time zone at the time of the call, so the configured zone must be in force by then.
std::int64_t unixTimeOf(const ConfiguredTime& time)
{
    if (!time.local)
        return time.unixSeconds;
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0: 2027-01-04 becomes 127, 0 and 4.
    parts.tm_year = time.year - 1900, parts.tm_mon = time.month - 1, parts.tm_mday = time.day;
    parts.tm_hour = time.hour, parts.tm_min = time.minute, parts.tm_sec = time.second;
    // A negative value has mktime find out for itself whether daylight saving time holds on that
    // day; 0 would claim that it does not and could shift summer times by an hour.
    parts.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&parts));
}

// Gathers what the pages show besides the checks. It needs settled slugs, fileChangedAt already
// set and, for local notice times, the right time zone in force.
PageExtras pageExtrasOf(const StatusConfig& config)
{
    PageExtras extras;
    extras.title = config.title;
    extras.site = config.site;
    extras.logo = config.logo;
    extras.configuredAt = config.fileChangedAt;
    for (const NoticeConfig& configured : config.notices) {
        Notice notice;
        notice.text = configured.text;
        if (configured.from)
            notice.from = unixTimeOf(*configured.from);
        if (configured.until)
            notice.until = unixTimeOf(*configured.until);
        // The notice holds positions, not slugs, so slugs that were settled anew after the reading
        // come out right here. For a notice about every server both lists stay empty.
        for (const std::size_t index : configured.servers) {
            notice.slugs.push_back(config.servers[index].slug);
            notice.names.push_back(config.servers[index].name);
        }
        // A notice without a start counts as announced when the file was last changed.
        notice.announcedAt = notice.from.value_or(config.fileChangedAt);
        extras.notices.push_back(std::move(notice));
    }
    for (const WatchedServer& server : config.servers)
        if (!server.maintenance.empty())
            extras.maintenance.push_back({server.slug, server.name, server.maintenance});
    return extras;
}

bool isKnownTimeZone(const std::string& name)
{
    // A zone is a compiled zone file; the database's tables (zone.tab, tzdata.zi) are not zones.
    if (!isZoneName(name))
        return false;
    const std::string path = "/usr/share/zoneinfo/" + name;
    // Opened without blocking so that a FIFO at this path could not hold up the reading; what kind
    // of file it is gets checked on the open descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    char magic[4] = {};
    // The tests run from left to right and stop at the first that fails, so info is used only once
    // fstat has filled it. A folder of zones, such as "America", opens but is no regular file, and
    // a file of fewer than four bytes fails at the read.
    const bool zone = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::read(fd, magic, 4) == 4 &&
                      std::memcmp(magic, "TZif", 4) == 0;
    ::close(fd);
    return zone;
}

// Reads a configuration from text already in memory; sourceName appears in messages and gives the
// folder for a relative logo. A mistake in the text leaves config empty and sets error.
// fileChangedAt is not set here.
ConfigReading parseStatusConfig(std::string_view text, const std::string& sourceName)
{
    ConfigReading reading;
    // A NUL byte is never TOML, nor is a character beyond ASCII outside texts and comments; toml++
    // is not to be trusted with either (some such characters reach a point it takes as unreachable).
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        reading.error = placed(sourceName, positionAt(text, nul), "a NUL byte: a configuration file is text");
        return reading;
    }
    if (const auto stray = firstNonAsciiOutsideTexts(text)) {
        reading.error = placed(sourceName, positionAt(text, stray->offset), stray->why);
        return reading;
    }
    try {
        // Catches mistakes of TOML's syntax, which arrive below as parse_error; mistakes in what
        // the settings say come from configOf as ConfigError. Both end up in the same form of
        // message.
        const toml::table root = toml::parse(text, sourceName);
        reading.config = configOf(root, sourceName);
    } catch (const toml::parse_error& error) {
        reading.error = placed(sourceName, error.source().begin, std::string(error.description()));
    } catch (const ConfigError& error) {
        reading.error = placed(sourceName, error.at, error.message);
    }
    return reading;
}

ConfigReading readStatusConfig(const std::string& path)
{
    // Without blocking: a FIFO opened for reading would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failedReading(path + ": cannot read the file: " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Kept before close, which may set errno itself and so replace the reason that the message
        // is to give.
        const int error = errno;
        ::close(fd);
        return failedReading(path + ": cannot read the file: " + std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return failedReading(path + (S_ISDIR(info.st_mode) ? ": is a folder, not a configuration file"
                                                           : ": not a regular file, not a configuration file"));
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal has taken nothing from the file and is simply tried
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return failedReading(path + ": cannot read the file: " + std::strerror(error));
        }
        if (got == 0)
            break;
        // Checked before the bytes are added, and on what was really read rather than on the size
        // fstat gave, so a file that grows meanwhile is held to the limit too. A file of exactly
        // the limit passes.
        if (text.size() + static_cast<std::size_t>(got) > kMostConfigBytes) {
            ::close(fd);
            // Shifting right by 20 bits divides by 1,048,576 and so turns bytes into MiB.
            return failedReading(path + ": larger than " + std::to_string(kMostConfigBytes >> 20) +
                                 " MiB, too large for a configuration file");
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    ConfigReading reading = parseStatusConfig(text, path);
    // The time comes from the descriptor that was read, not from the path, so it belongs to this
    // very file even if another has taken its name since. It was taken before the reading began.
    if (reading.config)
        reading.config->fileChangedAt = static_cast<std::int64_t>(info.st_mtime);
    return reading;
}

} // namespace quellary::status
