/*
 * Keeps the latest servers, logs and days in memory and answers page queries from them. Updates
 * are moved into one overview; the last logs lie in a second vector at the same positions, and a
 * map leads from slug to position, so the three must change together. Days come apart from the
 * list and may come before it, so they wait by slug until a whole list names their server. Charts
 * and incidents are not held here: they are read from history at each query.
 */
#include "app/status/published_status.h"

#include <chrono>

namespace quellary::status {

namespace {

std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

PublishedStatus::PublishedStatus(HistoryStore& history)
    : m_history(history)
{
}

void PublishedStatus::apply(StatusUpdate update)
{
    ++m_changes;
    m_overview.intervalSeconds = update.intervalSeconds;
    m_overview.timeZone = std::move(update.timeZone);
    m_overview.language = update.language;
    if (!update.whole) {
        for (PublishedServer& server : update.servers) {
            const auto found = m_bySlug.find(server.summary.slug);
            // A partial update cannot add a server: a slug that is not in the list is passed over.
            if (found == m_bySlug.end())
                continue;
            ServerSummary& shown = m_overview.servers[found->second];
            // The days shown are moved into the update first, because the next line replaces the
            // whole summary and would lose them.
            server.summary.days = std::move(shown.days);
            shown = std::move(server.summary);
            if (server.lastLog)
                m_lastLogs[found->second] = std::move(*server.lastLog);
        }
        return;
    }
    std::vector<ServerSummary> servers;
    std::vector<std::vector<std::string>> lastLogs;
    std::map<std::string, std::size_t> bySlug;
    servers.reserve(update.servers.size());
    lastLogs.reserve(update.servers.size());
    // The new list is built beside the old one, since a server may change its place: one going
    // from 0 to 2 takes its days and log from the old position 0, while the new map says 2.
    for (PublishedServer& server : update.servers) {
        const std::string& slug = server.summary.slug;
        std::vector<std::string> lastLog = server.lastLog ? std::move(*server.lastLog) : std::vector<std::string>{};
        if (const auto old = m_bySlug.find(slug); old != m_bySlug.end()) {
            server.summary.days = std::move(m_overview.servers[old->second].days);
            if (!server.lastLog)
                lastLog = std::move(m_lastLogs[old->second]);
        } else if (const auto waiting = m_daysWaiting.find(slug); waiting != m_daysWaiting.end()) {
            server.summary.days = std::move(waiting->second);
        }
        // This comes before the summary is moved away, as slug refers into it; the size now is the
        // position that the next push_back fills.
        bySlug.emplace(slug, servers.size());
        servers.push_back(std::move(server.summary));
        lastLogs.push_back(std::move(lastLog));
    }
    m_overview.servers = std::move(servers);
    m_lastLogs = std::move(lastLogs);
    m_bySlug = std::move(bySlug);
    // Days of servers that this list does not name go too.
    m_daysWaiting.clear();
}

void PublishedStatus::apply(DaysUpdate update)
{
    ++m_changes;
    for (ServerDays& server : update) {
        if (const auto found = m_bySlug.find(server.slug); found != m_bySlug.end())
            m_overview.servers[found->second].days = std::move(server.days);
        else
            m_daysWaiting[server.slug] = std::move(server.days);
    }
}

void PublishedStatus::setExtras(std::shared_ptr<const PageExtras> extras)
{
    ++m_changes;
    m_overview.extras = std::move(extras);
}

std::optional<FeedHistory> PublishedStatus::feedHistory(const std::string& slug, int perServer) const
{
    // An empty slug asks for every server; only a named one that is not listed gives none.
    if (!slug.empty() && !m_bySlug.count(slug))
        return std::nullopt;
    FeedHistory history;
    const auto read = [&](const std::string& one) {
        // A failed read marks the answer and leaves that server out, but the others are still
        // read.
        if (auto incidents = m_history.incidents(one, perServer))
            history.servers.push_back({one, std::move(*incidents)});
        else
            history.unavailable = true;
    };
    if (!slug.empty()) {
        read(slug);
        return history;
    }
    for (const ServerSummary& server : m_overview.servers)
        read(server.slug);
    return history;
}

const StatusOverview& PublishedStatus::overview() const
{
    // The reference leads to the live overview, so a later update shows through it.
    m_overview.generatedAt = unixNow();
    return m_overview;
}

std::optional<ServerSummary> PublishedStatus::summary(const std::string& slug) const
{
    const auto found = m_bySlug.find(slug);
    if (found == m_bySlug.end())
        return std::nullopt;
    return m_overview.servers[found->second];
}

std::optional<ServerDetail> PublishedStatus::detail(const std::string& slug) const
{
    const auto found = m_bySlug.find(slug);
    if (found == m_bySlug.end())
        return std::nullopt;
    ServerDetail detail;
    detail.summary = m_overview.servers[found->second];
    detail.lastLog = m_lastLogs[found->second];
    detail.extras = m_overview.extras;
    const std::int64_t now = unixNow();
    auto responsesDay = m_history.responsesByLocation(slug, now - 86400, false);
    auto responsesWeek = m_history.responsesByLocation(slug, now - 7 * 86400, true);
    auto incidents = m_history.incidents(slug, 50);
    // One failed read of the three is enough to set this; what the others gave is still shown.
    detail.historyUnavailable = !responsesDay || !responsesWeek || !incidents;
    // This instance's line alone is drawn as before; several go by location.
    const auto take = [](std::optional<std::vector<LocationResponses>> lines, std::vector<ResponsePoint>& one,
                         std::vector<LocationResponses>& several) {
        if (!lines || lines->empty())
            return;
        // A single line that has a location still goes with the several, so that its name is kept.
        if (lines->size() == 1 && lines->front().location.empty())
            one = std::move(lines->front().points);
        else
            several = std::move(*lines);
    };
    take(std::move(responsesDay), detail.responsesDay, detail.locationResponsesDay);
    take(std::move(responsesWeek), detail.responsesWeek, detail.locationResponsesWeek);
    detail.incidents = std::move(incidents).value_or(std::vector<Incident>{});
    return detail;
}

} // namespace quellary::status
