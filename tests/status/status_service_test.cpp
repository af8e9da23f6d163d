#include "app/status/status_service.h"
#include "process/loop_threads.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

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
        summary.days.push_back({20822, 1.0, 0, 0}); // 2027-01-04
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
    std::vector<StoredCheck> writtenChecks()
    {
        const std::lock_guard lock(m_mutex);
        return m_written;
    }

private:
    std::mutex m_mutex;
    std::vector<StoredCheck> m_written;
};

// A history that other locations write to as well: their checks are given as made now, and
// alerts are claimed while claimable is set.
class SharedHistory : public FillableHistory {
public:
    std::atomic<bool> claimable{true};
    std::atomic<int> claims{0};
    // Slug, location and state of the other locations' last checks.
    std::vector<std::tuple<std::string, std::string, ServerState>> others;

    bool shared() const override { return true; }
    std::optional<std::vector<LatestCheck>> latestChecks(const std::string& exceptLocation, std::int64_t) override
    {
        std::vector<LatestCheck> latest;
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
        for (const auto& [slug, location, state] : others)
            if (location != exceptLocation)
                latest.push_back({slug, {location, now - 1, state, std::nullopt}});
        return latest;
    }
    bool claimAlert(const AlertEvent&, std::int64_t) override
    {
        ++claims;
        return claimable;
    }
};

// The service's loop, run by the test's thread in bounded slices, and a writer thread beside it.
class ServiceLoop {
public:
    boost::asio::io_context io{1};

    boost::asio::io_context& writer() { return m_writer.loops().empty() ? io : *m_writer.loops().front(); }

    // Runs the loop until done() holds, at most limit; whether it holds.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto end = Clock::now() + limit;
        while (!done() && Clock::now() < end)
            io.run_for(std::chrono::milliseconds(10));
        return done();
    }
    void runFor(std::chrono::milliseconds span)
    {
        runUntil([] { return false; }, span);
    }

private:
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work{io.get_executor()};
    quellary::LoopThreads m_writer{1};
};

// Checks that end as refused after lasting, on the loop; each start is noted, and how many of
// one host were under way at once.
class TimedChecks {
public:
    explicit TimedChecks(boost::asio::io_context& io, std::chrono::milliseconds lasting = {})
        : m_io(io)
        , m_lasting(lasting)
    {
    }

    CheckStarter starter()
    {
        return [this](const std::string& host, const ServerPlaces& places, CheckLimits,
                      const std::optional<GameHandshake>& gameHandshake, std::function<void(HostCheckResult)> done) {
            m_starts.emplace_back(host, Clock::now());
            m_places.push_back(places);
            m_handshakes.push_back(gameHandshake);
            m_mostAtOnce = std::max(m_mostAtOnce, ++m_underWay[host]);
            auto timer = std::make_shared<boost::asio::steady_timer>(m_io, m_lasting);
            timer->async_wait([this, timer, host, done = std::move(done)](const boost::system::error_code&) {
                --m_underWay[host];
                ++m_ended;
                HostCheckResult result;
                result.host = host;
                result.login.failure = ProbeFailure{ProbeState::Refused, 10061, "Connection refused.", {}};
                result.game.failure = result.login.failure;
                done(result);
            });
        };
    }
    const std::vector<std::pair<std::string, Clock::time_point>>& starts() const { return m_starts; }
    // The starts of one host, in order.
    std::vector<Clock::time_point> startsOf(const std::string& host) const
    {
        std::vector<Clock::time_point> times;
        for (const auto& [started, at] : m_starts)
            if (started == host)
                times.push_back(at);
        return times;
    }
    int mostAtOnce() const { return m_mostAtOnce; }
    std::size_t ended() const { return m_ended; }
    // The game handshake each start asked for, in the order of starts().
    const std::vector<std::optional<GameHandshake>>& handshakes() const { return m_handshakes; }
    const std::vector<ServerPlaces>& places() const { return m_places; }

private:
    boost::asio::io_context& m_io;
    std::chrono::milliseconds m_lasting;
    std::vector<std::pair<std::string, Clock::time_point>> m_starts;
    std::vector<std::optional<GameHandshake>> m_handshakes;
    std::vector<ServerPlaces> m_places;
    std::map<std::string, int> m_underWay;
    int m_mostAtOnce = 0;
    std::size_t m_ended = 0;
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

void noLog(const std::string&) {}

TEST(StatusService, ChecksEveryServerAtStartThenSpreadsThemOverTheInterval)
{
    FillableHistory history;
    ServiceLoop loop;
    TimedChecks checks(loop.io);
    StatusService service(loop.io, loop.writer(), history, checks.starter(), {}, noLog);
    service.configure(configOf(10, std::chrono::seconds(5)));
    const Clock::time_point start = Clock::now();
    service.start();
    ASSERT_TRUE(loop.runUntil([&] { return checks.starts().size() >= 20; }, std::chrono::seconds(20)));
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
    ServiceLoop loop;
    TimedChecks checks(loop.io);
    std::vector<std::string> log;
    StatusService service(loop.io, loop.writer(), history, checks.starter(), {},
                          [&](const std::string& line) { log.push_back(line); });
    service.configure(configOf(20, std::chrono::seconds(5)));
    service.start();
    // Several writes fail meanwhile (one a second); the pages go on.
    ASSERT_TRUE(loop.runUntil([&] { return checks.starts().size() >= 25; }, std::chrono::seconds(20)));
    loop.runFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(service.overview().servers.size(), 20u);
    EXPECT_EQ(history.written(), 0u);
    EXPECT_GE(service.unwrittenChecks(), 20u);
    history.full = false;
    ASSERT_TRUE(loop.runUntil([&] { return service.unwrittenChecks() == 0 && history.written() >= 25; },
                              std::chrono::seconds(10)));
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0].rfind("history: the disk is full; ", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "history: writing again");
}

TEST(StatusService, BeyondItsBoundTheOldestUnwrittenChecksAreDroppedAndHowManyIsSaid)
{
    FillableHistory history;
    history.full = true;
    ServiceLoop loop;
    TimedChecks checks(loop.io);
    std::vector<std::string> log;
    StatusService service(loop.io, loop.writer(), history, checks.starter(), {},
                          [&](const std::string& line) { log.push_back(line); });
    service.holdAtMost(30);
    service.configure(configOf(20, std::chrono::seconds(5)));
    service.start();
    ASSERT_TRUE(loop.runUntil([&] { return checks.ended() >= 60; }, std::chrono::seconds(20)));
    loop.runFor(std::chrono::milliseconds(1200)); // a write fails after the last of them
    EXPECT_LE(service.unwrittenChecks(), 30u);
    history.full = false;
    ASSERT_TRUE(loop.runUntil([&] { return service.unwrittenChecks() == 0 && history.written() > 0; },
                              std::chrono::seconds(10)));
    // Every check ended is written or counted as dropped.
    const std::size_t dropped = checks.ended() - history.written();
    EXPECT_GE(dropped, 30u);
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    // At the first failure, before any was dropped; the next line would come a minute later.
    EXPECT_EQ(log[0].rfind("history: the disk is full; ", 0), 0u) << log[0];
    EXPECT_EQ(log[0].find("dropped"), std::string::npos) << log[0];
    EXPECT_EQ(log[1], "history: writing again, " + std::to_string(dropped) + " checks were dropped meanwhile");
}

TEST(StatusService, InsideAMaintenanceWindowAServerIsInMaintenanceAndNeverAlerts)
{
    FillableHistory history;
    ServiceLoop loop;
    TimedChecks checks(loop.io);
    int alerts = 0;
    StatusService service(loop.io, loop.writer(), history, checks.starter(),
                          [&](AlertKind, const ServerSummary&, const std::string&) { ++alerts; }, noLog);
    StatusConfig config = configOf(2, std::chrono::seconds(5));
    config.alerts.after = 1;
    std::string error;
    config.servers[0].maintenance.push_back(*parseMaintenanceWindow("daily 00:00-24:00", error));
    service.configure(config);
    service.start();
    ASSERT_TRUE(loop.runUntil(
        [&] { return alerts >= 1 && service.overview().servers[0].state != ServerState::Unknown; },
        std::chrono::seconds(10)));
    const StatusOverview overview = service.overview();
    EXPECT_EQ(overview.servers[0].state, ServerState::Maintenance);
    EXPECT_EQ(overview.servers[1].state, ServerState::Down);
    EXPECT_EQ(alerts, 1); // the second server's only
}

// Every check here is refused: down from this location. The others decide.
TEST(StatusService, AServerIsDownOnlyWhereAQuorumOfLocationsSeesItAndOnlyTheClaimedAlertGoesOut)
{
    for (const bool claimable : {true, false}) {
        SharedHistory history;
        history.claimable = claimable;
        history.others = {{"s0", "msk", ServerState::Up},   {"s0", "sao", ServerState::Up},
                          {"s1", "msk", ServerState::Down}, {"s1", "sao", ServerState::Up},
                          {"s1", "fra", ServerState::Up}}; // this location's own row is never another's
        ServiceLoop loop;
        TimedChecks checks(loop.io);
        std::vector<std::pair<std::string, AlertKind>> alerts;
        StatusService service(loop.io, loop.writer(), history, checks.starter(),
                              [&](AlertKind kind, const ServerSummary& server, const std::string&) {
                                  alerts.emplace_back(server.slug, kind);
                              },
                              noLog);
        StatusConfig config = configOf(3, std::chrono::seconds(5));
        config.location = "fra";
        config.alerts.after = 1;
        service.configure(config);
        service.readHistoryNow();
        service.start();
        // Both claims made, and the others read before the first checks ended or soon after.
        ASSERT_TRUE(loop.runUntil([&] { return history.claims >= 2 && history.written() >= 3; },
                                  std::chrono::seconds(10)));
        loop.runFor(std::chrono::milliseconds(300)); // an alert claimed is sent on the loop
        const StatusOverview overview = service.overview();
        const ServerSummary& lonely = overview.servers[0];
        EXPECT_EQ(lonely.state, ServerState::Up);
        EXPECT_EQ(lonely.unreachableFrom, (std::vector<std::string>{"fra"}));
        ASSERT_EQ(lonely.locations.size(), 3u);
        EXPECT_EQ(lonely.locations[0].check.location, "fra");
        EXPECT_EQ(lonely.locations[0].check.state, ServerState::Down);
        EXPECT_EQ(overview.servers[1].state, ServerState::Down); // fra and msk of three
        EXPECT_EQ(overview.servers[1].locations.size(), 3u);
        EXPECT_EQ(overview.servers[2].state, ServerState::Down); // fra alone checks it
        EXPECT_TRUE(overview.servers[2].unreachableFrom.empty());

        // Alerts follow the verdict: none for the server that is up, and only what was claimed.
        EXPECT_EQ(history.claims, 2);
        if (claimable)
            EXPECT_EQ(alerts, (std::vector<std::pair<std::string, AlertKind>>{{"s1", AlertKind::Down}, {"s2", AlertKind::Down}}));
        else
            EXPECT_TRUE(alerts.empty());

        // Each check keeps what this location saw, and counts as the verdict.
        for (const StoredCheck& check : history.writtenChecks()) {
            EXPECT_EQ(check.state, ServerState::Down) << check.slug;
            EXPECT_EQ(check.verdict, check.slug == "s0" ? ServerState::Up : ServerState::Down) << check.slug;
        }
    }
}

TEST(StatusService, AFailedHistoryReadIsShownAsUnavailableNotAsZeros)
{
    for (const bool unreadable : {false, true}) {
        FillableHistory history;
        history.unreadable = unreadable;
        ServiceLoop loop;
        TimedChecks checks(loop.io);
        StatusService service(loop.io, loop.writer(), history, checks.starter(), {}, noLog);
        PublishedStatus published(history);
        service.publishTo([&](StatusUpdate update) { published.apply(std::move(update)); },
                          [&](DaysUpdate days) { published.apply(std::move(days)); });
        service.configure(configOf(1, std::chrono::seconds(5)));
        service.readHistoryNow();
        service.publishNow();
        for (const StatusSource* source : std::initializer_list<const StatusSource*>{&service, &published}) {
            const ServerSummary summary = source->overview().servers.at(0);
            EXPECT_EQ(summary.historyUnavailable, unreadable);
            EXPECT_EQ(summary.uptime[0].has_value(), !unreadable);
        }
        const auto detail = published.detail("s0");
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->historyUnavailable, unreadable);
    }
}

// The pages' copy follows the service: every result and every history summary reaches it soon,
// and a reload's list replaces the old one whole.
TEST(StatusService, WhatChangesIsHandedOnToThePages)
{
    FillableHistory history;
    ServiceLoop loop;
    TimedChecks checks(loop.io, std::chrono::milliseconds(100));
    StatusService service(loop.io, loop.writer(), history, checks.starter(), {}, noLog);
    PublishedStatus published(history);
    int updates = 0;
    // Days come from the writer's thread: handed to the loop, as the program hands them to the pages' thread.
    service.publishTo(
        [&](StatusUpdate update) {
            ++updates;
            published.apply(std::move(update));
        },
        [&](DaysUpdate days) {
            boost::asio::post(loop.io, [&, days = std::move(days)]() mutable { published.apply(std::move(days)); });
        });
    service.configure(configOf(5, std::chrono::seconds(60)));
    service.start();
    const auto statesOf = [](const StatusSource& source) {
        std::vector<std::pair<std::string, ServerState>> states;
        for (const ServerSummary& server : source.overview().servers)
            states.emplace_back(server.slug, server.state);
        return states;
    };
    // The checks end, are written, and their summaries read back (the history gives 24 h = 1).
    ASSERT_TRUE(loop.runUntil(
        [&] {
            const StatusOverview shown = published.overview();
            return shown.servers.size() == 5 &&
                   std::all_of(shown.servers.begin(), shown.servers.end(), [](const ServerSummary& server) {
                       return server.state == ServerState::Down && server.uptime[0] == 1.0 &&
                              server.days.size() == 1;
                   });
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(statesOf(published), statesOf(service));
    EXPECT_LT(updates, 10); // in a few batches, not one per change
    EXPECT_EQ(dateOfDay(published.summary("s1")->days.at(0).day), "2027-01-04");
    EXPECT_TRUE(service.summary("s1")->days.empty()); // kept on the pages' side only
    const auto detail = published.detail("s2");
    ASSERT_TRUE(detail);
    ASSERT_FALSE(detail->lastLog.empty());
    EXPECT_NE(detail->lastLog.front().find("127.0.0.3"), std::string::npos) << detail->lastLog.front();
    EXPECT_TRUE(service.detail("s2")->lastLog.empty()); // handed on, not kept twice

    StatusConfig fewer = configOf(5, std::chrono::seconds(60));
    fewer.servers.erase(fewer.servers.begin() + 1, fewer.servers.begin() + 3);
    service.configure(fewer);
    ASSERT_TRUE(loop.runUntil([&] { return published.overview().servers.size() == 3; }, std::chrono::seconds(2)));
    EXPECT_EQ(statesOf(published), (std::vector<std::pair<std::string, ServerState>>{
                                       {"s0", ServerState::Down}, {"s3", ServerState::Down}, {"s4", ServerState::Down}}));
    EXPECT_FALSE(published.summary("s1"));
    EXPECT_EQ(published.summary("s3")->days.size(), 1u); // a server kept keeps its days and its log
    EXPECT_NE(published.detail("s3")->lastLog.front().find("127.0.0.4"), std::string::npos);
}

// Reloads as often as a script could send SIGHUP: the checks under way go on and are counted,
// no host is checked twice at once, and every server keeps its turn in the interval.
TEST(StatusService, ReloadsKeepTheChecksUnderWayAndEachServersTurn)
{
    constexpr int kServers = 20;
    const auto interval = std::chrono::seconds(2);
    FillableHistory history;
    ServiceLoop loop;
    TimedChecks checks(loop.io, std::chrono::milliseconds(800)); // slow: most reloads find some under way
    StatusService service(loop.io, loop.writer(), history, checks.starter(), {}, noLog);
    const StatusConfig config = configOf(kServers, interval);
    service.configure(config);
    service.start();
    const Clock::time_point start = Clock::now();
    boost::asio::steady_timer reloads(loop.io);
    std::function<void()> reloadSoon = [&] {
        reloads.expires_after(std::chrono::milliseconds(50));
        reloads.async_wait([&](const boost::system::error_code& error) {
            if (error)
                return;
            service.configure(config);
            reloadSoon();
        });
    };
    reloadSoon();
    loop.runFor(std::chrono::milliseconds(5500));
    reloads.cancel();

    EXPECT_EQ(checks.mostAtOnce(), 1);
    for (int i = 0; i < kServers; ++i) {
        const std::string host = "127.0.0." + std::to_string(i + 1);
        const auto starts = checks.startsOf(host);
        // At start, then in its turn: one interval on plus its share of it, and every interval after.
        ASSERT_GE(starts.size(), 2u) << host;
        const double turn = std::chrono::duration<double>(interval).count() * i / kServers;
        for (std::size_t round = 1; round < starts.size(); ++round)
            EXPECT_NEAR(std::chrono::duration<double>(starts[round] - start).count(),
                        2.0 * static_cast<double>(round) + turn, 0.3)
                << host << " round " << round;
    }
    // Every check that ended was taken, none dropped by a reload.
    ASSERT_TRUE(loop.runUntil([&] { return service.unwrittenChecks() == 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(history.written(), checks.ended());
    for (const ServerSummary& server : service.overview().servers)
        EXPECT_EQ(server.state, ServerState::Down) << server.slug;
}

// A stop lets the checks under way end (the program cancels them), writes every result, and only
// then says it is done; results that come after the service has gone are left alone.
TEST(StatusService, EachCheckSendsItsServersHandshakeAndAReloadThatChangesItChecksAgainAtOnce)
{
    FillableHistory history;
    ServiceLoop loop;
    TimedChecks checks(loop.io, std::chrono::milliseconds(300));
    StatusService service(loop.io, loop.writer(), history, checks.starter(), {}, noLog);
    StatusConfig config = configOf(3, std::chrono::seconds(60));
    config.servers[0].gameHandshake = parseGameHandshake("interlude");
    config.servers[2].gameHandshake = parseGameHandshake("c4");
    service.configure(config);
    service.start();
    ASSERT_TRUE(loop.runUntil([&] { return checks.starts().size() >= 3; }, std::chrono::seconds(5)));
    const auto handshakeOf = [&](std::size_t start) {
        const auto& handshake = checks.handshakes().at(start);
        return checks.starts().at(start).first + " " + (handshake ? handshake->chronicle : "none");
    };
    EXPECT_EQ(handshakeOf(0), "127.0.0.1 interlude");
    EXPECT_EQ(handshakeOf(1), "127.0.0.2 none");
    EXPECT_EQ(handshakeOf(2), "127.0.0.3 c4");

    // Changed while its check is under way: that check's result is not taken, and the server is
    // checked again with the new handshake as soon as it ends.
    StatusConfig changed = config;
    changed.servers[0].gameHandshake = parseGameHandshake("high-five");
    service.configure(changed);
    ASSERT_EQ(checks.ended(), 0u);
    ASSERT_TRUE(loop.runUntil([&] { return checks.starts().size() >= 4; }, std::chrono::seconds(5)));
    EXPECT_EQ(handshakeOf(3), "127.0.0.1 high-five");
    // Changed between checks: checked at once too, not in a minute.
    ASSERT_TRUE(loop.runUntil([&] { return checks.ended() >= 4; }, std::chrono::seconds(5)));
    changed.servers[1].gameHandshake = parseGameHandshake("interlude:744");
    service.configure(changed);
    ASSERT_TRUE(loop.runUntil([&] { return checks.starts().size() >= 5; }, std::chrono::seconds(5)));
    EXPECT_EQ(handshakeOf(4), "127.0.0.2 interlude");
    EXPECT_EQ(checks.handshakes()[4]->protocol, 744);
    // The third server's turn is a minute away; the first one's is too.
    loop.runFor(std::chrono::milliseconds(700));
    EXPECT_EQ(checks.starts().size(), 5u);
}

TEST(StatusService, EachCheckLooksForTheServersWhereTheyAreAndAReloadThatMovesThemChecksAgainAtOnce)
{
    FillableHistory history;
    ServiceLoop loop;
    TimedChecks checks(loop.io, std::chrono::milliseconds(100));
    StatusService service(loop.io, loop.writer(), history, checks.starter(), {}, noLog);
    StatusConfig config = configOf(2, std::chrono::seconds(60));
    config.servers[0].places = {2107, "game.example", 7778};
    service.configure(config);
    service.start();
    ASSERT_TRUE(loop.runUntil([&] { return checks.ended() >= 2; }, std::chrono::seconds(5)));
    ASSERT_EQ(checks.starts().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::size_t server = checks.starts()[i].first == "127.0.0.1" ? 0 : 1;
        EXPECT_EQ(checks.places()[i], config.servers[server].places) << checks.starts()[i].first;
    }

    StatusConfig moved = config;
    moved.servers[1].places.gamePort = 7779;
    service.configure(moved);
    ASSERT_TRUE(loop.runUntil([&] { return checks.starts().size() >= 3; }, std::chrono::seconds(5)));
    EXPECT_EQ(checks.starts()[2].first, "127.0.0.2");
    EXPECT_EQ(checks.places()[2], (ServerPlaces{2106, "", 7779}));
    // The other server's turn is a minute away.
    loop.runFor(std::chrono::milliseconds(300));
    EXPECT_EQ(checks.starts().size(), 3u);
}

TEST(StatusService, AStopWritesTheChecksUnderWayBeforeItIsDone)
{
    FillableHistory history;
    ServiceLoop loop;
    TimedChecks checks(loop.io, std::chrono::milliseconds(500));
    auto service = std::make_unique<StatusService>(loop.io, loop.writer(), history, checks.starter(), AlertSink{}, noLog);
    service->configure(configOf(30, std::chrono::seconds(60)));
    service->start();
    ASSERT_TRUE(loop.runUntil([&] { return checks.starts().size() == 30; }, std::chrono::seconds(5)));
    bool stopped = false;
    service->stop([&](bool allWritten) { stopped = allWritten; });
    EXPECT_FALSE(stopped);
    ASSERT_TRUE(loop.runUntil([&] { return stopped; }, std::chrono::seconds(5)));
    EXPECT_EQ(checks.ended(), 30u);
    EXPECT_EQ(history.written(), 30u);
    EXPECT_EQ(service->checksUnderWay(), 0u);

    // Gone while its checks are under way: their ends come to nothing.
    auto second = std::make_unique<StatusService>(loop.io, loop.writer(), history, checks.starter(), AlertSink{}, noLog);
    second->configure(configOf(30, std::chrono::seconds(60)));
    second->start();
    ASSERT_TRUE(loop.runUntil([&] { return checks.starts().size() == 60; }, std::chrono::seconds(5)));
    second.reset();
    ASSERT_TRUE(loop.runUntil([&] { return checks.ended() == 60; }, std::chrono::seconds(5)));
    EXPECT_EQ(history.written(), 30u);
}

} // namespace
} // namespace quellary::status
