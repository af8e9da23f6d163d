#pragma once

#include "app/status/slug.h"
#include "app/status/status_view.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quellary::status {

// A history database that cannot be used: unreachable, unreadable, not a database, damaged,
// another program's, a newer version's, or in use by another instance.
class HistoryOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One finished check, as history keeps it.
struct StoredCheck {
    std::string slug;
    std::int64_t time = 0;                // Unix seconds
    std::int64_t localDay = 0;            // the day it belongs to in the service's zone, days since 1970-01-01
    ServerState state = ServerState::Unknown;
    std::optional<double> latencySeconds; // the greeting's connect plus read, when it was read
    std::string reason;                   // why it failed, when it did
    std::int64_t spanSeconds = 60;        // the time it stands for (the interval)
    std::string location;                 // where it was made from; empty: the store's own location
};

// What writing a batch of checks came to.
struct WriteOutcome {
    bool written = false;
    bool diskFull = false; // nothing written for want of space: try again later
    std::string error;     // when not written
};

// A server's uptime and days, as the overview shows them.
struct HistorySummary {
    std::array<std::optional<double>, 4> uptime; // by kUptimePeriods
    std::vector<DaySummary> days;                // the last 90 days, oldest first, today last
};

// Where check history is kept. Checks are written in batches; reads give what the pages need,
// or none when the read failed (the store logs why), so that a failure is never shown as zeros.
// Servers are known by slug, so their history outlives reloads and restarts. Implementations are
// safe to call from several threads.
class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // Writes every check of the batch, or none of them. Opens an incident at a server's first
    // partial or down check, keeps its worst state, and closes it at the next up or degraded one.
    virtual WriteOutcome write(const std::vector<StoredCheck>& checks) = 0;
    // The uptime per period and the last 90 days up to today (a local day number), at time now.
    virtual std::optional<HistorySummary> summary(const std::string& slug, std::int64_t now, std::int64_t today) = 0;
    // Greeting times from time from (Unix seconds) on, oldest first: each check's, or with hourly
    // the average of each hour.
    virtual std::optional<std::vector<ResponsePoint>> responses(const std::string& slug, std::int64_t from, bool hourly) = 0;
    // The newest incidents first, at most limit.
    virtual std::optional<std::vector<Incident>> incidents(const std::string& slug, int limit) = 0;
    // Drops what is older than the retention allows, as of now (Unix seconds) and today.
    virtual void prune(std::int64_t now, std::int64_t today) = 0;

    // Every slug that has history, and the server it belongs to where that is known; none when
    // the read failed. A store that keeps no owners knows none.
    virtual std::optional<std::vector<SlugRecord>> slugRecords() { return std::vector<SlugRecord>{}; }
    // Remembers whose each slug is; false (and logged) when it could not.
    virtual bool rememberSlugs(const std::vector<SlugRecord>& records)
    {
        (void)records;
        return true;
    }
};

} // namespace quellary::status
