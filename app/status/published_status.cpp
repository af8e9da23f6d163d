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
    if (update.whole) {
        m_overview.servers.clear();
        m_lastLogs.clear();
        m_bySlug.clear();
        m_overview.servers.reserve(update.servers.size());
        m_lastLogs.reserve(update.servers.size());
    }
    for (PublishedServer& server : update.servers) {
        const auto found = m_bySlug.find(server.summary.slug);
        if (found != m_bySlug.end()) {
            m_overview.servers[found->second] = std::move(server.summary);
            m_lastLogs[found->second] = std::move(server.lastLog);
        } else if (update.whole) {
            m_bySlug.emplace(server.summary.slug, m_overview.servers.size());
            m_overview.servers.push_back(std::move(server.summary));
            m_lastLogs.push_back(std::move(server.lastLog));
        }
    }
}

const StatusOverview& PublishedStatus::overview() const
{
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
    const std::int64_t now = unixNow();
    auto responsesDay = m_history.responses(slug, now - 86400, false);
    auto responsesWeek = m_history.responses(slug, now - 7 * 86400, true);
    auto incidents = m_history.incidents(slug, 50);
    detail.historyUnavailable = !responsesDay || !responsesWeek || !incidents;
    detail.responsesDay = std::move(responsesDay).value_or(std::vector<ResponsePoint>{});
    detail.responsesWeek = std::move(responsesWeek).value_or(std::vector<ResponsePoint>{});
    detail.incidents = std::move(incidents).value_or(std::vector<Incident>{});
    return detail;
}

} // namespace quellary::status
