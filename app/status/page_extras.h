#pragma once

#include "app/status/maintenance_window.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace quellary::status {

// A notice from the configuration, its times resolved: shown while it holds, kept in the feed
// from its start on.
struct Notice {
    std::string text;
    std::optional<std::int64_t> from;  // Unix seconds; none: from the start
    std::optional<std::int64_t> until; // none: until it is taken out of the file
    std::vector<std::string> slugs;    // the servers it is about; none: every server
    std::vector<std::string> names;    // their names, in the same order
    // When the feed says it came: from, else when the configuration file last changed (both
    // outlive a restart, so that a feed reader does not see it as new).
    std::int64_t announcedAt = 0;

    bool holdsAt(std::int64_t now) const;
    // Whether it has begun (it stays in the feed after it ends).
    bool begunAt(std::int64_t now) const { return !from || *from <= now; }
    // Whether it is about slug's server: named there, or about every server.
    bool concerns(std::string_view slug) const;
};

// One server's maintenance windows.
struct ServerWindows {
    std::string slug;
    std::string name;
    std::vector<MaintenanceWindow> windows;
};

// One time a maintenance window comes round, in local time.
struct MaintenanceTime {
    std::int64_t start = 0; // Unix seconds
    std::int64_t end = 0;
    int weekday = 0;        // of its start, 0 = Sunday
    int startMinute = 0;    // minutes after local midnight
    int endMinute = 0;
    int daysAhead = 0;      // local days from today to its start (-1: it began yesterday)
    std::string zone;       // the local zone's abbreviation at its start, e.g. "CET"
};

// The window's time that is going on at now, or else the next one to begin, in the process's
// local time zone.
MaintenanceTime nextMaintenance(const MaintenanceWindow& window, std::int64_t now);

// The next times of windows at one moment, each distinct window worked out once: thousands of
// servers share a few windows, and the C library's local time is slow.
class MaintenanceTimes {
public:
    explicit MaintenanceTimes(std::int64_t now)
        : m_now(now)
    {
    }
    const MaintenanceTime& next(const MaintenanceWindow& window);

private:
    std::int64_t m_now;
    std::map<std::tuple<int, int, int>, MaintenanceTime> m_known;
};

// The logo from the configuration, read into memory.
struct PageLogo {
    std::string type; // "image/png", "image/svg+xml" or "image/webp"
    std::shared_ptr<const std::string> bytes;
};

// What the pages, the feeds and the widget show beside the servers: the page's own name, its
// notices and the servers' maintenance windows. Taken from the configuration at start and reload.
struct PageExtras {
    std::string title;                      // empty: "Server status", in the page's language
    std::string site;                       // the server's own site, http or https; empty: none
    std::optional<PageLogo> logo;
    std::vector<Notice> notices;            // in the file's order
    std::vector<ServerWindows> maintenance; // the servers that have windows, in the file's order
    std::int64_t configuredAt = 0;          // when the configuration file last changed (Unix seconds)
};

// What a page without configuration shows: the default title, nothing else.
const PageExtras& plainPageExtras();

} // namespace quellary::status
