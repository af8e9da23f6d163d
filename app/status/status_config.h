#pragma once

#include "app/status/language/language.h"
#include "app/status/maintenance_window.h"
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

// Reads a configuration from text; sourceName names it in errors. Unknown keys, a NUL in a
// text and a file without servers are errors.
ConfigReading parseStatusConfig(std::string_view text, const std::string& sourceName);

// Reads the configuration file at path: a regular file of at most kMostConfigBytes. Anything
// else (a folder, a FIFO, a device) is an error, and is never waited on.
ConfigReading readStatusConfig(const std::string& path);

// What the servers of config ask of their slugs, in order.
std::vector<SlugWish> slugWishesOf(const StatusConfig& config);

// Gives the servers their slugs from the configuration alone (history may change them later).
void settleSlugsWithoutHistory(StatusConfig& config);

// Whether name is a time zone of this system's zone database (a zone file under
// /usr/share/zoneinfo; its tables such as zone.tab are not zones).
bool isKnownTimeZone(const std::string& name);

} // namespace quellary::status
