#pragma once

#include "app/status/alert_rules.h"
#include "app/status/history_store.h"
#include "app/status/location_verdict.h"
#include "app/status/published_status.h"
#include "app/status/status_config.h"
#include "app/status/status_source.h"
#include "app/status/status_view.h"
#include "check/host_check.h"
#include "process/once_a_minute.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <utility> // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace quellary::status {

// Starts one check of host, its servers where places says, within limits, its game probe sending gameHandshake's ProtocolVersion
// when set and nothing otherwise; done runs once, on the service's loop, when it has ended.
using CheckStarter = std::function<void(const std::string& host, const ServerPlaces& places, CheckLimits limits,
                                        const std::optional<GameHandshake>& gameHandshake,
                                        std::function<void(HostCheckResult)> done)>;

// Receives what changed, on the service's loop, to hand it on to the pages' thread; must not block.
using Publisher = std::function<void(StatusUpdate update)>;

// Receives an alert for a server, on the service's loop; must not block.
using AlertSink = std::function<void(AlertKind kind, const ServerSummary& server, const std::string& reason)>;

// The service's heart, on one event loop: checks every configured server once at start and then
// once per interval, each in its own turn of the interval; reads each result into a state; raises
// alerts; hands the checks to history in batches, written on the writer's loop (a batch that
// finds the disk full is kept and tried again, with a log line at most once a minute); and gives
// the pages their data. Everything but the constructor runs on the service's loop's thread.
class StatusService : public StatusSource {
public:
    // The service runs on io; history is written (and its summaries read back) on writerLoop, a
    // loop that another thread runs while the service lives (or io itself).
    StatusService(boost::asio::io_context& io, boost::asio::io_context& writerLoop, HistoryStore& history,
                  CheckStarter startCheck, AlertSink alert, std::function<void(const std::string&)> log);
    // Results of checks still under way, and writes still out, are ignored once it has gone.
    ~StatusService() override;
    StatusService(const StatusService&) = delete;
    StatusService& operator=(const StatusService&) = delete;

    // Takes a configuration, first or new. Servers kept (by slug) keep their state, their check
    // under way and their turn in the interval; new ones are checked at once; removed ones are
    // no longer checked. No server is checked twice at once.
    void configure(const StatusConfig& config);
    // Reads every server's history summary, and the other locations' last checks, here and now,
    // on the calling thread: before the service is seen by anyone, so that the first pages show
    // it and the first checks are judged with the other locations.
    void readHistoryNow();
    // Hands what changed to publisher, at most a few times a second, and the servers' days, as
    // history gives them, to publishDays (on the writer's thread, or readHistoryNow's): the loop
    // keeps no days then. Set them before configure.
    void publishTo(Publisher publisher, std::function<void(DaysUpdate)> publishDays)
    {
        m_publisher = std::move(publisher);
        m_publishDays = std::move(publishDays);
    }
    // Hands on what changed now, without waiting for the next turn.
    void publishNow();
    // Starts the checks; call once, after the first configure.
    void start();
    // Starts no more checks; the checks under way end as they will (cancel them to hurry them).
    // Once none is under way and what waited has been written (or failed to be), done runs on
    // the loop, told whether every check was written.
    void stop(std::function<void(bool allWritten)> done);

    // Built anew at each call (the pages use PublishedStatus, which keeps one).
    const StatusOverview& overview() const override;
    std::optional<ServerSummary> summary(const std::string& slug) const override;
    // The summary, and the last log while it waits to be handed on, history unavailable: the
    // loop never reads history (PublishedStatus, on the pages' thread, gives the whole detail).
    std::optional<ServerDetail> detail(const std::string& slug) const override;
    std::uint64_t changeCount() const override;
    Language configuredLanguage() const override { return m_config.language; }
    // Checks waiting to be written (for /healthz and tests).
    std::size_t unwrittenChecks() const;
    // How many checks wait at most while history cannot be written (100,000 unless set); the
    // oldest are dropped beyond it, and how many is said.
    void holdAtMost(std::size_t checks) { m_mostUnwritten = checks; }
    // Checks started and not yet ended.
    std::size_t checksUnderWay() const { return m_underWay; }

private:
    using Clock = std::chrono::steady_clock;
    struct Server {
        WatchedServer config;
        ServerSummary summary;
        // Its last check's log until it is handed on (with a publisher, the loop keeps it no longer).
        std::optional<std::vector<std::string>> lastLog;
        AlertRule alerts;
        Clock::time_point due;      // when its next check starts
        Clock::time_point nextTurn; // its turn after that check
        bool checking = false;
        std::optional<LocationCheck> own;  // this location's last check
        std::vector<LocationCheck> others; // the other locations' last, as history last gave them
    };

    void armTimer();
    void startDueChecks();
    // A check of slug's server, of host with gameHandshake, has ended.
    void finish(const std::string& slug, const std::string& host, const ServerPlaces& places,
                const std::optional<GameHandshake>& gameHandshake,
                const HostCheckResult& result);
    using Summaries = std::vector<std::pair<std::string, std::optional<HistorySummary>>>;
    void dropBeyondBound();
    void writeSoon();
    void startWrite();
    void written(std::vector<StoredCheck> batch, const WriteOutcome& outcome, Summaries summaries);
    void takeSummaries(Summaries summaries);
    void refreshInBackground(std::vector<std::string> slugs);
    void stopIfIdle();
    // The locations' verdict on server, as of now, shown in its summary.
    LocationVerdict judge(Server& server, std::int64_t now);
    void readOthersSoon();
    void readOthers();
    void takeOthers(std::optional<std::vector<LatestCheck>> latest);
    // Sends an alert once history has said that this instance is the one to send it.
    void claimAndAlert(AlertKind kind, const ServerSummary& summary, std::string reason, std::int64_t now);
    void changed(std::size_t index);
    void publishSoon();
    Server* find(const std::string& slug);
    const Server* find(const std::string& slug) const;

    boost::asio::io_context& m_io;
    boost::asio::io_context& m_writerLoop;
    HistoryStore& m_history;
    CheckStarter m_startCheck;
    AlertSink m_alert;
    std::function<void(const std::string&)> m_log;
    // Handlers that come back to the loop hold this weakly: once the service has gone, they do nothing.
    std::shared_ptr<StatusService*> m_self;

    StatusConfig m_config;
    std::vector<Server> m_servers;
    std::map<std::string, std::size_t> m_bySlug;
    // The servers waiting for their turn, soonest first (a server being checked is not here).
    std::set<std::pair<Clock::time_point, std::size_t>> m_turns;
    boost::asio::steady_timer m_timer;
    std::optional<Clock::time_point> m_timerAt;
    boost::asio::steady_timer m_writeTimer;
    bool m_writeTimerSet = false;
    bool m_writing = false;
    std::size_t m_beingWritten = 0;
    bool m_finalWriteFailed = false;
    std::size_t m_underWay = 0;
    std::uint64_t m_changes = 0;
    mutable StatusOverview m_shown; // what overview() gave last
    Publisher m_publisher;
    std::function<void(DaysUpdate)> m_publishDays;
    std::set<std::size_t> m_changed; // servers to hand on
    bool m_listChanged = false;      // every server to hand on
    boost::asio::steady_timer m_publishTimer;
    bool m_publishTimerSet = false;
    boost::asio::steady_timer m_othersTimer;
    bool m_readingOthers = false;
    std::vector<StoredCheck> m_unwritten;
    OnceAMinute m_writeFailureSaid;
    // Some 30 minutes of 3,000 servers at 60 s, while the disk is full or the database unreachable.
    std::size_t m_mostUnwritten = 100'000;
    std::size_t m_dropped = 0; // since writing last failed
    bool m_writeFailing = false;
    std::int64_t m_lastPrune = 0;
    bool m_started = false;
    bool m_stopping = false;
    std::function<void(bool)> m_stopped;
};

} // namespace quellary::status
