#include "app/status/status_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace quellary::status {
namespace {

using Clock = std::chrono::steady_clock;

// A history that refuses writes as "disk full" while full is set, and counts what it kept.
class FillableHistory : public HistoryStore {
public:
    std::atomic<bool> full{false};
    std::atomic<bool> unreadable{false}; // every read fails

    WriteOutcome write(const std::vector<StoredCheck>& checks) override
    {
        if (full)
            return {false, true, "database or disk is full"};
        const std::lock_guard lock(m_mutex);
        m_written.insert(m_written.end(), checks.begin(), checks.end());
        return {true, false, {}};
    }
    std::optional<HistorySummary> summary(const std::string&, std::int64_t, std::int64_t) override
    {
        if (unreadable)
            return std::nullopt;
        HistorySummary summary;
        summary.uptime[0] = 1.0;
        return summary;
    }
    std::optional<std::vector<ResponsePoint>> responses(const std::string&, std::int64_t, bool) override
    {
        if (unreadable)
            return std::nullopt;
        return std::vector<ResponsePoint>{};
    }
    std::optional<std::vector<Incident>> incidents(const std::string&, int) override
    {
        if (unreadable)
            return std::nullopt;
        return std::vector<Incident>{};
    }
    void prune(std::int64_t, std::int64_t) override {}

    std::size_t written()
    {
        const std::lock_guard lock(m_mutex);
        return m_written.size();
    }

private:
    std::mutex m_mutex;
    std::vector<StoredCheck> m_written;
};

// Checks that end at once, as refused, on a thread of their own; each start is noted.
class InstantChecks {
public:
    CheckStarter starter()
    {
        return [this](const std::string& host, CheckLimits, std::function<void(HostCheckResult)> done) {
            {
                const std::lock_guard lock(m_mutex);
                m_starts.emplace_back(host, Clock::now());
            }
            std::thread([host, done = std::move(done)] {
                HostCheckResult result;
                result.host = host;
                result.login.failure = ProbeFailure{ProbeState::Refused, 10061, "Connection refused.", {}};
                result.game.failure = result.login.failure;
                done(result);
            }).detach();
        };
    }
    std::vector<std::pair<std::string, Clock::time_point>> starts()
    {
        const std::lock_guard lock(m_mutex);
        return m_starts;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, Clock::time_point>> m_starts;
};

StatusConfig configOf(int servers, std::chrono::seconds interval)
{
    StatusConfig config;
    config.interval = interval;
    for (int i = 0; i < servers; ++i) {
        WatchedServer server;
        server.name = "s" + std::to_string(i);
        server.slug = server.name;
        server.host = "127.0.0." + std::to_string(i + 1);
        config.servers.push_back(server);
    }
    return config;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

TEST(StatusService, ChecksEveryServerAtStartThenSpreadsThemOverTheInterval)
{
    FillableHistory history;
    InstantChecks checks;
    StatusService service(history, checks.starter(), {}, [](const std::string&) {});
    service.configure(configOf(10, std::chrono::seconds(5)));
    const Clock::time_point start = Clock::now();
    service.start();
    ASSERT_TRUE(waitUntil([&] { return checks.starts().size() >= 20; }, std::chrono::seconds(20)));
    service.stop();
    const auto starts = checks.starts();
    // The first round: all ten at once.
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_LT(starts[i].second - start, std::chrono::seconds(2)) << i;
    // The second: one every half second, in order, the first one interval after the start.
    for (std::size_t i = 10; i < 20; ++i) {
        EXPECT_EQ(starts[i].first, "127.0.0." + std::to_string(i - 9));
        const auto offset = std::chrono::duration<double>(starts[i].second - start).count();
        EXPECT_NEAR(offset, 5.0 + 0.5 * static_cast<double>(i - 10), 0.4) << i;
    }
    EXPECT_EQ(service.overview().servers[3].state, ServerState::Down);
}

TEST(StatusService, AFullDiskIsSaidOnceAndTheChecksAreWrittenWhenThereIsRoom)
{
    FillableHistory history;
    history.full = true;
    InstantChecks checks;
    std::mutex logMutex;
    std::vector<std::string> log;
    StatusService service(history, checks.starter(), {}, [&](const std::string& line) {
        const std::lock_guard lock(logMutex);
        log.push_back(line);
    });
    service.configure(configOf(20, std::chrono::seconds(5)));
    service.start();
    // Several writes fail meanwhile (one a second); the pages go on.
    ASSERT_TRUE(waitUntil([&] { return checks.starts().size() >= 25; }, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(service.overview().servers.size(), 20u);
    EXPECT_EQ(history.written(), 0u);
    EXPECT_GE(service.unwrittenChecks(), 20u);
    history.full = false;
    ASSERT_TRUE(waitUntil([&] { return service.unwrittenChecks() == 0 && history.written() >= 25; },
                          std::chrono::seconds(10)));
    service.stop();
    const std::lock_guard lock(logMutex);
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0].rfind("history: the disk is full; ", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "history: writing again");
}

TEST(StatusService, InsideAMaintenanceWindowAServerIsInMaintenanceAndNeverAlerts)
{
    FillableHistory history;
    InstantChecks checks;
    std::atomic<int> alerts{0};
    StatusService service(history, checks.starter(),
                          [&](AlertKind, const ServerSummary&, const std::string&) { ++alerts; },
                          [](const std::string&) {});
    StatusConfig config = configOf(2, std::chrono::seconds(5));
    config.alerts.after = 1;
    std::string error;
    config.servers[0].maintenance.push_back(*parseMaintenanceWindow("daily 00:00-24:00", error));
    service.configure(config);
    service.start();
    ASSERT_TRUE(waitUntil(
        [&] { return alerts >= 1 && service.overview().servers[0].state != ServerState::Unknown; },
        std::chrono::seconds(10)));
    const StatusOverview overview = service.overview();
    service.stop();
    EXPECT_EQ(overview.servers[0].state, ServerState::Maintenance);
    EXPECT_EQ(overview.servers[1].state, ServerState::Down);
    EXPECT_EQ(alerts, 1); // the second server's only
}

TEST(StatusService, AFailedHistoryReadIsShownAsUnavailableNotAsZeros)
{
    for (const bool unreadable : {false, true}) {
        FillableHistory history;
        history.unreadable = unreadable;
        InstantChecks checks;
        StatusService service(history, checks.starter(), {}, [](const std::string&) {});
        service.configure(configOf(1, std::chrono::seconds(5)));
        const ServerSummary summary = service.overview().servers.at(0);
        EXPECT_EQ(summary.historyUnavailable, unreadable);
        EXPECT_EQ(summary.uptime[0].has_value(), !unreadable);
        const auto detail = service.detail("s0");
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->historyUnavailable, unreadable);
    }
}

} // namespace
} // namespace quellary::status
