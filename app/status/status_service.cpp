#include "app/status/status_service.h"

#include "app/status/check_state.h"
#include "app/status/local_calendar.h"
#include "check/log_lines.h"
#include "check/recorded_run.h"

#include <algorithm>

namespace quellary::status {

namespace {

using Clock = std::chrono::steady_clock;

// Checks are written at least this often; a batch of checks is one transaction.
constexpr std::chrono::milliseconds kWriteEvery{1000};
// Unwritten checks kept while the disk is full; the oldest go first beyond it.
constexpr std::size_t kMostUnwritten = 500'000;
// A failed write is said at most this often.
constexpr std::chrono::seconds kWriteFailureLogEvery{60};
// Old history is dropped this often.
constexpr std::int64_t kPruneEverySeconds = 3600;

std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Limits that end every check well within the interval.
CheckLimits limitsFor(std::chrono::seconds interval)
{
    CheckLimits limits;
    const auto half = std::chrono::duration_cast<std::chrono::milliseconds>(interval) / 2;
    limits.connectTimeout = std::min<std::chrono::milliseconds>(std::chrono::seconds(5), half);
    limits.readTimeout = limits.connectTimeout;
    limits.totalTimeout = std::min<std::chrono::milliseconds>(std::chrono::seconds(20), interval - std::chrono::seconds(1));
    limits.placeTimeout = limits.totalTimeout;
    return limits;
}

bool inMaintenance(const WatchedServer& server, std::int64_t time)
{
    if (server.maintenance.empty())
        return false;
    const LocalClock clock = localClockOf(time);
    return std::any_of(server.maintenance.begin(), server.maintenance.end(),
                       [&](const MaintenanceWindow& window) { return window.contains(clock.weekday, clock.minuteOfDay); });
}

} // namespace

StatusService::StatusService(HistoryStore& history, CheckStarter startCheck, AlertSink alert,
                             std::function<void(const std::string&)> log)
    : m_history(history)
    , m_startCheck(std::move(startCheck))
    , m_alert(std::move(alert))
    , m_log(std::move(log))
{
}

StatusService::~StatusService() { stop(); }

void StatusService::configure(const StatusConfig& config)
{
    std::vector<std::string> fresh;
    {
        const std::lock_guard lock(m_mutex);
        const Clock::time_point now = Clock::now();
        std::vector<Server> servers;
        std::map<std::string, std::size_t> bySlug;
        const auto count = static_cast<std::int64_t>(config.servers.size());
        const auto interval = std::chrono::duration_cast<Clock::duration>(config.interval);
        for (std::int64_t i = 0; i < count; ++i) {
            const WatchedServer& watched = config.servers[static_cast<std::size_t>(i)];
            Server server;
            // Each server has its turn in the interval, in the configuration's order.
            const auto turn = interval * i / std::max<std::int64_t>(count, 1);
            if (Server* old = find(watched.slug)) {
                server = std::move(*old);
                server.due = now + turn;
                server.nextTurn = server.due;
            } else {
                // Checked at once, then in its turn from one interval on.
                server.due = now;
                server.nextTurn = now + interval + turn;
                server.summary.slug = watched.slug;
                fresh.push_back(watched.slug);
            }
            server.config = watched;
            server.summary.name = watched.name;
            server.summary.host = watched.host;
            server.summary.group = watched.group;
            server.alerts.setAfter(config.alerts.after);
            bySlug[watched.slug] = servers.size();
            servers.push_back(std::move(server));
        }
        // Checks of the old list under way are not waited for: their results are dropped.
        if (!m_servers.empty())
            ++m_generation;
        for (Server& server : servers)
            server.checking = false;
        m_servers = std::move(servers);
        m_bySlug = std::move(bySlug);
        ++m_changes;
        m_config = config;
    }
    refreshSummaries(fresh);
    m_wake.notify_all();
}

void StatusService::start()
{
    const std::lock_guard lock(m_mutex);
    if (!m_thread.joinable() && !m_stopping)
        m_thread = std::thread([this] { loop(); });
}

void StatusService::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

StatusService::Server* StatusService::find(const std::string& slug)
{
    const auto found = m_bySlug.find(slug);
    return found == m_bySlug.end() ? nullptr : &m_servers[found->second];
}

const StatusService::Server* StatusService::find(const std::string& slug) const
{
    const auto found = m_bySlug.find(slug);
    return found == m_bySlug.end() ? nullptr : &m_servers[found->second];
}

void StatusService::loop()
{
    Clock::time_point nextWrite = Clock::now() + kWriteEvery;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        startDueChecks(lock);
        if (!m_finished.empty()) {
            std::vector<Finished> finished;
            finished.swap(m_finished);
            takeFinished(std::move(finished));
        }
        if (Clock::now() >= nextWrite) {
            lock.unlock();
            writeHistory();
            lock.lock();
            nextWrite = Clock::now() + kWriteEvery;
        }
        Clock::time_point wakeAt = nextWrite;
        for (const Server& server : m_servers)
            if (!server.checking)
                wakeAt = std::min(wakeAt, server.due);
        m_wake.wait_until(lock, wakeAt, [&] { return m_stopping || !m_finished.empty(); });
    }
    lock.unlock();
    writeHistory();
}

void StatusService::startDueChecks(std::unique_lock<std::mutex>& lock)
{
    const Clock::time_point now = Clock::now();
    const auto interval = std::chrono::duration_cast<Clock::duration>(m_config.interval);
    const CheckLimits limits = limitsFor(m_config.interval);
    std::vector<std::pair<std::string, std::string>> due; // slug, host
    for (Server& server : m_servers) {
        if (server.checking || server.due > now)
            continue;
        server.checking = true;
        // The next turn keeps the phase: a late check does not push the later ones back.
        server.due = std::max(server.due, server.nextTurn);
        while (server.due <= now)
            server.due += interval;
        server.nextTurn = server.due;
        due.emplace_back(server.config.slug, server.config.host);
    }
    if (due.empty())
        return;
    const std::uint64_t generation = m_generation;
    lock.unlock();
    for (const auto& [slug, host] : due)
        m_startCheck(host, limits, [this, slug = slug, generation](HostCheckResult result) {
            {
                const std::lock_guard guard(m_mutex);
                m_finished.push_back({slug, generation, std::move(result)});
            }
            m_wake.notify_all();
        });
    lock.lock();
}

void StatusService::takeFinished(std::vector<Finished> finished)
{
    struct Raised {
        AlertKind kind;
        ServerSummary server;
        std::string reason;
    };
    std::vector<Raised> raised;
    ++m_changes;
    for (Finished& done : finished) {
        Server* server = find(done.slug);
        if (!server || done.generation != m_generation)
            continue;
        server->checking = false;
        const std::int64_t now = unixNow();
        const CheckReading reading = readCheck(done.result, m_config.slow, inMaintenance(server->config, now));
        ServerSummary& summary = server->summary;
        summary.state = reading.state;
        summary.login = reading.login;
        summary.game = reading.game;
        summary.latencySeconds = reading.latencySeconds;
        if (!reading.greetingForm.empty()) {
            summary.greetingForm = reading.greetingForm;
            summary.protocolRevision = reading.protocolRevision;
        }
        summary.lastCheck = now;
        std::string log = textLogOf(done.result);
        if (!log.empty() && log.back() == '\n')
            log.pop_back();
        server->lastLog.clear();
        std::size_t from = 0;
        for (std::size_t end; (end = log.find('\n', from)) != std::string::npos; from = end + 1)
            server->lastLog.push_back(log.substr(from, end - from));
        server->lastLog.push_back(log.substr(from));

        StoredCheck stored;
        stored.slug = done.slug;
        stored.time = now;
        stored.localDay = localDayOf(now);
        stored.state = reading.state;
        stored.latencySeconds = reading.latencySeconds;
        stored.reason = reading.reason;
        stored.spanSeconds = m_config.interval.count();
        if (m_unwritten.size() >= kMostUnwritten)
            m_unwritten.erase(m_unwritten.begin(), m_unwritten.begin() + static_cast<std::ptrdiff_t>(kMostUnwritten / 10));
        m_unwritten.push_back(std::move(stored));

        if (const auto kind = server->alerts.take(reading.state))
            raised.push_back({*kind, summary, reading.reason});
    }
    if (raised.empty() || !m_alert)
        return;
    for (const Raised& alert : raised)
        m_alert(alert.kind, alert.server, alert.reason);
}

void StatusService::writeHistory()
{
    std::vector<StoredCheck> batch;
    {
        const std::lock_guard lock(m_mutex);
        batch.swap(m_unwritten);
    }
    const std::int64_t now = unixNow();
    if (!batch.empty()) {
        const WriteOutcome outcome = m_history.write(batch);
        if (!outcome.written) {
            const std::lock_guard lock(m_mutex);
            const std::size_t waiting = batch.size() + m_unwritten.size();
            batch.insert(batch.end(), std::make_move_iterator(m_unwritten.begin()),
                         std::make_move_iterator(m_unwritten.end()));
            m_unwritten = std::move(batch);
            const Clock::time_point at = Clock::now();
            if (!m_fullLogged || at - m_lastFullLog >= kWriteFailureLogEvery) {
                m_log(std::string("history: ") + (outcome.diskFull ? "the disk is full" : outcome.error) + "; " +
                      std::to_string(waiting) + " checks wait to be written");
                m_lastFullLog = at;
                m_fullLogged = true;
            }
            return;
        }
        std::vector<std::string> slugs;
        for (const StoredCheck& check : batch)
            slugs.push_back(check.slug);
        std::sort(slugs.begin(), slugs.end());
        slugs.erase(std::unique(slugs.begin(), slugs.end()), slugs.end());
        refreshSummaries(slugs);
        bool resumed = false;
        {
            const std::lock_guard lock(m_mutex);
            resumed = m_fullLogged;
            m_fullLogged = false;
        }
        if (resumed)
            m_log("history: writing again");
    }
    if (now - m_lastPrune >= kPruneEverySeconds) {
        m_lastPrune = now;
        m_history.prune(now, localDayOf(now));
    }
}

void StatusService::refreshSummaries(const std::vector<std::string>& slugs)
{
    const std::int64_t now = unixNow();
    const std::int64_t today = localDayOf(now);
    for (const std::string& slug : slugs) {
        std::optional<HistorySummary> history = m_history.summary(slug, now, today);
        const std::lock_guard lock(m_mutex);
        ++m_changes;
        if (Server* server = find(slug)) {
            server->summary.historyUnavailable = !history;
            server->summary.uptime = history ? history->uptime : decltype(server->summary.uptime){};
            server->summary.days = history ? std::move(history->days) : std::vector<DaySummary>{};
        }
    }
}

StatusOverview StatusService::overview() const
{
    StatusOverview overview;
    const std::lock_guard lock(m_mutex);
    overview.servers.reserve(m_servers.size());
    for (const Server& server : m_servers)
        overview.servers.push_back(server.summary);
    overview.intervalSeconds = static_cast<int>(m_config.interval.count());
    overview.generatedAt = unixNow();
    overview.timeZone = timeZoneName(m_config.timeZone);
    return overview;
}

std::optional<ServerSummary> StatusService::summary(const std::string& slug) const
{
    const std::lock_guard lock(m_mutex);
    const Server* server = find(slug);
    if (!server)
        return std::nullopt;
    return server->summary;
}

std::optional<ServerDetail> StatusService::detail(const std::string& slug) const
{
    ServerDetail detail;
    {
        const std::lock_guard lock(m_mutex);
        const Server* server = find(slug);
        if (!server)
            return std::nullopt;
        detail.summary = server->summary;
        detail.lastLog = server->lastLog;
    }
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

std::uint64_t StatusService::changeCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_changes;
}

std::size_t StatusService::unwrittenChecks() const
{
    const std::lock_guard lock(m_mutex);
    return m_unwritten.size();
}

} // namespace quellary::status
