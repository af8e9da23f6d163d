#pragma once

#include "app/status/history_store.h"
#include "app/status/status_source.h"
#include "app/status/status_view.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellary::status {

// One server as the service hands it on: its summary, and its last check's log when that is new
// (none: the log shown stays).
struct PublishedServer {
    ServerSummary summary;
    std::optional<std::vector<std::string>> lastLog;
};

// What changed since the last update: the whole list (after a start or a reload), or some servers.
// A server's days are not in it (they come apart, as DaysUpdate): the service's loop never keeps them.
struct StatusUpdate {
    bool whole = false;                   // servers is every server, in order; the rest go
    std::vector<PublishedServer> servers; // when not whole: the servers that changed
    int intervalSeconds = 60;
    std::string timeZone;
    Language language = Language::English;
};

// Servers' last 90 days as history gave them (none when it could not), read beside the writes.
struct ServerDays {
    std::string slug;
    std::vector<DaySummary> days;
};
using DaysUpdate = std::vector<ServerDays>;

// The service's data as last handed on, for the pages drawn away from the service's loop: a
// server's page reads its charts and incidents from history here. Used by one thread only (the
// pages' own), so that neither a drawing nor a read that waits on the database holds up the loop.
class PublishedStatus : public StatusSource {
public:
    explicit PublishedStatus(HistoryStore& history);

    // Each server keeps the days it had, by slug, and its log unless a new one comes.
    void apply(StatusUpdate update);
    void apply(DaysUpdate update);
    // The title, notices and windows of the configuration now in use.
    void setExtras(std::shared_ptr<const PageExtras> extras);
    int intervalSeconds() const { return m_overview.intervalSeconds; }

    const StatusOverview& overview() const override;
    std::optional<ServerSummary> summary(const std::string& slug) const override;
    std::optional<ServerDetail> detail(const std::string& slug) const override;
    std::uint64_t changeCount() const override { return m_changes; }
    Language configuredLanguage() const override { return m_overview.language; }
    std::optional<FeedHistory> feedHistory(const std::string& slug, int perServer) const override;

private:
    HistoryStore& m_history;
    mutable StatusOverview m_overview; // its generatedAt set when given out
    std::vector<std::vector<std::string>> m_lastLogs;
    std::map<std::string, std::size_t> m_bySlug;
    // Days of servers not listed yet (read at start, before the list came).
    std::map<std::string, std::vector<DaySummary>> m_daysWaiting;
    std::uint64_t m_changes = 0;
};

} // namespace quellary::status
