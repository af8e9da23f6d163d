#pragma once

#include "app/status/alert_rules.h"
#include "app/status/history_store.h"
#include "app/status/status_config.h"
#include "app/status/status_source.h"
#include "app/status/status_view.h"
#include "check/host_check.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quellary::status {

// Starts one check of host within limits; done runs once on any thread when it has ended.
using CheckStarter =
    std::function<void(const std::string& host, CheckLimits limits, std::function<void(HostCheckResult)> done)>;

// Receives an alert for a server; must not block.
using AlertSink = std::function<void(AlertKind kind, const ServerSummary& server, const std::string& reason)>;

// The service's heart: checks every configured server once at start and then once per interval,
// spread evenly over it; reads each result into a state; writes the checks to history in
// batches (a batch that finds the disk full is kept and tried again, with a log line at most
// once a minute); raises alerts; and gives the pages their data. Runs on a thread of its own.
class StatusService : public StatusSource {
public:
    StatusService(HistoryStore& history, CheckStarter startCheck, AlertSink alert,
                  std::function<void(const std::string&)> log);
    // Stops the thread; checks still under way are forgotten.
    ~StatusService();
    StatusService(const StatusService&) = delete;
    StatusService& operator=(const StatusService&) = delete;

    // Takes a configuration, first or new: servers kept (by slug) keep their state; new ones are
    // checked at once; the spread starts anew.
    void configure(const StatusConfig& config);
    // Starts the checks; call once, after the first configure.
    void start();
    // Stops the checks and writes what is waiting. Safe to call more than once.
    void stop();

    StatusOverview overview() const override;
    std::optional<ServerSummary> summary(const std::string& slug) const override;
    std::optional<ServerDetail> detail(const std::string& slug) const override;
    std::uint64_t changeCount() const override;
    // Checks waiting to be written (for /healthz and tests).
    std::size_t unwrittenChecks() const;

private:
    struct Server {
        WatchedServer config;
        ServerSummary summary;
        std::vector<std::string> lastLog;
        AlertRule alerts;
        std::chrono::steady_clock::time_point due;      // when its next check starts
        std::chrono::steady_clock::time_point nextTurn; // its turn after that check
        bool checking = false;
    };
    struct Finished {
        std::string slug;
        std::uint64_t generation;
        HostCheckResult result;
    };

    void loop();
    void startDueChecks(std::unique_lock<std::mutex>& lock);
    void takeFinished(std::vector<Finished> finished);
    void writeHistory();
    void refreshSummaries(const std::vector<std::string>& slugs);
    Server* find(const std::string& slug);
    const Server* find(const std::string& slug) const;

    HistoryStore& m_history;
    CheckStarter m_startCheck;
    AlertSink m_alert;
    std::function<void(const std::string&)> m_log;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    StatusConfig m_config;
    std::vector<Server> m_servers;
    std::map<std::string, std::size_t> m_bySlug;
    std::uint64_t m_generation = 0;
    std::uint64_t m_changes = 0;
    std::vector<Finished> m_finished;
    std::vector<StoredCheck> m_unwritten;
    std::chrono::steady_clock::time_point m_lastFullLog{};
    bool m_fullLogged = false;
    std::int64_t m_lastPrune = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quellary::status
