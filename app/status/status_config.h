#pragma once

#include "app/status/language/language.h"
#include "app/status/maintenance_window.h"
#include "app/status/page_extras.h"
#include "app/status/slug.h"
#include "check/game_chronicle.h"
#include "check/server_places.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quellary::status {

// One server the service watches.
struct WatchedServer {
    std::string name;
    std::string host; // the login server's: host = "..." or login = "HOST[:PORT]"
    std::string group; // empty: no group
    std::string slug;  // unique among the servers: the chosen one, or from the name
    std::string chosenSlug; // from slug = "..." in the file; empty: none
    std::vector<MaintenanceWindow> maintenance;
    // The game probe's handshake: the server's own game_handshake, else the file's; none sends
    // nothing to the game port.
    std::optional<GameHandshake> gameHandshake = {};
    // The login server's port and where the game server is: from login and game, if given.
    ServerPlaces places = {};
};

// Where alerts go and when.
struct AlertSettings {
    std::vector<std::string> urls; // Apprise URLs; none: no alerts
    int after = 2;                 // consecutive failed checks before a server is called down
};

// How long each kind of history is kept.
struct HistoryRetention {
    std::chrono::seconds raw{std::chrono::hours(48)};        // every check
    std::chrono::seconds hourly{std::chrono::hours(24 * 35)}; // hourly sums
    std::chrono::seconds daily{std::chrono::hours(24 * 400)}; // daily sums and incidents
};

// A time of a notice as the file gives it: with an offset (a Unix time), or a local date and time
// that is read in the service's time zone when used (it is set only after the file is read).
struct ConfiguredTime {
    std::int64_t unixSeconds = 0; // when it has an offset
    bool local = false;
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0; // when local
};

// The Unix time of time, a local one in the process's time zone.
std::int64_t unixTimeOf(const ConfiguredTime& time);

// One [[notice]].
struct NoticeConfig {
    std::string text;
    std::optional<ConfiguredTime> from;
    std::optional<ConfiguredTime> until;
    std::vector<std::size_t> servers; // indexes into StatusConfig::servers; none: every server
};

// The largest logo read, and the longest notice, title and site.
inline constexpr std::size_t kMostLogoBytes = 256u << 10;
inline constexpr std::size_t kMostNoticeBytes = 2000;
inline constexpr std::size_t kMostTitleBytes = 200;
inline constexpr std::size_t kMostSiteBytes = 2000;

// The whole configuration file.
struct StatusConfig {
    std::chrono::seconds interval{60};       // each server is checked this often
    std::chrono::milliseconds slow{1000};    // an up server whose greeting took longer is degraded
    std::string timeZone;                    // empty: the service's own local time
    Language language = Language::English;   // of the pages for a browser that asks for none of theirs
    std::vector<WatchedServer> servers;      // in the file's order
    AlertSettings alerts;
    HistoryRetention retention;
    // Reverse proxies in front of the service (IPv4 or IPv6 addresses): their X-Forwarded-For
    // names the client, whose address the per-address connection bound counts. Read at start.
    std::vector<std::string> trustedProxies;
    // game_handshake at the top: the servers' handshake unless they give their own.
    std::optional<GameHandshake> gameHandshake;
    // Where this instance checks from, kept with each of its checks: the file's location, else
    // the machine's host name. Read at start.
    std::string location;
    // Locations that must see a server down or partial for it to be called so; none: a majority
    // of those that checked it lately.
    std::optional<int> quorum;
    // The history database the file names (a file or a PostgreSQL address, read from the
    // environment when it says env:NAME); empty: none. --database comes first. Read at start.
    std::string database;
    // The page's own name, the server's site (http or https) and a logo read from its file.
    std::string title; // empty: "Server status" in the page's language
    std::string site;
    std::optional<PageLogo> logo;
    std::vector<NoticeConfig> notices;
    std::int64_t fileChangedAt = 0; // the file's modification time (Unix seconds); 0 for a text
};

// The longest location name, in bytes.
inline constexpr std::size_t kLongestLocation = 64;

// Why text cannot name a location (empty, too long, a control character, blanks around it);
// empty when it can.
std::string locationProblem(std::string_view text);

// The machine's host name as a location, or "local" when it has none that can be one.
std::string defaultLocation();

// How reading a configuration ended: a configuration, or one error naming the place,
// "FILE:LINE:COLUMN: what is wrong".
struct ConfigReading {
    std::optional<StatusConfig> config;
    std::string error;
};

// The largest configuration file read: some 100,000 servers.
inline constexpr std::size_t kMostConfigBytes = 16u << 20;

// Reads a configuration from text; sourceName names it in errors, and a relative logo path is
// read from sourceName's folder. Unknown keys, a NUL in a
// text and a file without servers are errors.
ConfigReading parseStatusConfig(std::string_view text, const std::string& sourceName);

// Reads the configuration file at path: a regular file of at most kMostConfigBytes. Anything
// else (a folder, a FIFO, a device) is an error, and is never waited on.
ConfigReading readStatusConfig(const std::string& path);

// What the servers of config ask of their slugs, in order.
std::vector<SlugWish> slugWishesOf(const StatusConfig& config);

// What the pages show of config beside the servers; its slugs settled and the time zone in use.
PageExtras pageExtrasOf(const StatusConfig& config);

// Gives the servers their slugs from the configuration alone (history may change them later).
void settleSlugsWithoutHistory(StatusConfig& config);

// Whether name is a time zone of this system's zone database (a zone file under
// /usr/share/zoneinfo; its tables such as zone.tab are not zones).
bool isKnownTimeZone(const std::string& name);

} // namespace quellary::status
