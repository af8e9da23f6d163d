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
    // What it counts as in uptime, days and incidents: the locations' verdict when it was made;
    // Unknown: its own state.
    ServerState verdict = ServerState::Unknown;
};

// The state a check counts as in uptime, days and incidents.
inline ServerState countedState(const StoredCheck& check)
{
    return check.verdict == ServerState::Unknown ? check.state : check.verdict;
}

// One location's newest check of one server.
struct LatestCheck {
    std::string slug;
    LocationCheck check;
};

// An alert that some instance is to send: of kind (its name, e.g. "down") for slug, at time.
struct AlertEvent {
    std::string slug;
    std::string kind;
    std::int64_t time = 0; // Unix seconds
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
    // The summaries of several servers, in the order of slugs: as summary gives each, but a store
    // across a network reads them together.
    virtual std::vector<std::optional<HistorySummary>> summaries(const std::vector<std::string>& slugs, std::int64_t now,
                                                                 std::int64_t today)
    {
        std::vector<std::optional<HistorySummary>> all;
        all.reserve(slugs.size());
        for (const std::string& slug : slugs)
            all.push_back(summary(slug, now, today));
        return all;
    }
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

    // Several instances, each checking from its own location, may share a store; a store that one
    // instance alone can open (such as a file that it locks) has this instance's location only,
    // and these give what that means.
    //
    // Takes location as this instance's for as long as it runs; false, with why in error, while
    // another running instance has it.
    virtual bool holdLocation(const std::string& location, std::string& error)
    {
        (void)location;
        (void)error;
        return true;
    }
    // Whether instances of other locations may write to it too: only then are their checks read.
    virtual bool shared() const { return false; }
    // Each server's newest check from each location but exceptLocation, made at since (Unix
    // seconds) or later; none when the read failed.
    virtual std::optional<std::vector<LatestCheck>> latestChecks(const std::string& exceptLocation, std::int64_t since)
    {
        (void)exceptLocation;
        (void)since;
        return std::vector<LatestCheck>{};
    }
    // Whether this instance is the one to send event: true for the first instance to ask, of all
    // that share the store, unless slug's newest event is of the same kind or one of its kind
    // came within the last withinSeconds (another instance's, whose verdict came sooner).
    virtual bool claimAlert(const AlertEvent& event, std::int64_t withinSeconds)
    {
        (void)event;
        (void)withinSeconds;
        return true;
    }
    // Greeting times from time from on, oldest first, a line per location (this instance's
    // first); none when the read failed.
    virtual std::optional<std::vector<LocationResponses>> responsesByLocation(const std::string& slug, std::int64_t from,
                                                                              bool hourly)
    {
        auto own = responses(slug, from, hourly);
        if (!own)
            return std::nullopt;
        return std::vector<LocationResponses>{{std::string(), std::move(*own)}};
    }
};

} // namespace quellary::status
