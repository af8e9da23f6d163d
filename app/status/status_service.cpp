/*
 * Checks the watched servers in turn, keeps what is known of each and passes it on to history, the
 * pages and the alerts. configure builds the list and the queue of turns, armTimer wakes
 * startDueChecks, and each result returns through finish, which weighs it with the other
 * locations' checks, queues it for writing and marks the server changed. The service's state
 * belongs to the io loop: background history work is posted to the writer loop with copies, and
 * its results are posted back. Configure before readHistoryNow, which reads for the servers listed
 * by then and blocks its caller. stop calls back once the checks under way have ended and the last
 * write was tried.
 */
#include "app/status/status_service.h"

#include "app/status/check_state.h"
#include "app/status/local_calendar.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>

namespace quellary::status {

namespace {

using Clock = std::chrono::steady_clock;

// Checks are written at least this often; a batch of checks is one transaction.
constexpr std::chrono::milliseconds kWriteEvery{1000};
// What changed is handed on to the pages at most this often.
constexpr std::chrono::milliseconds kPublishEvery{250};
// Servers whose days are handed on together.
constexpr std::size_t kDaysAtOnce = 256;
// Old history is dropped this often.
constexpr std::int64_t kPruneEverySeconds = 3600;
// Other locations silent for longer are no longer shown.
constexpr std::int64_t kSilentShownSeconds = 86400;

// The other locations' checks are read this often: a few times an interval.
std::chrono::milliseconds othersEvery(std::chrono::seconds interval)
{
    // A third of the interval, held between 2 and 10 seconds: an interval of 15 s gives 5 s, one
    // of 60 s gives 10 s instead of 20, and one of 3 s gives 2 s instead of 1.
    return std::clamp<std::chrono::milliseconds>(std::chrono::duration_cast<std::chrono::milliseconds>(interval) / 3,
                                                 std::chrono::seconds(2), std::chrono::seconds(10));
}

// "Seen down from msk and sao": a failure that this location did not see itself.
std::string seenFailingFrom(const LocationVerdict& verdict)
{
    // Silent locations are left out, as their last check no longer says how things are now.
    std::vector<std::string> failing;
    for (const LocationStatus& location : verdict.locations)
        if (!location.silent && countsAsDown(location.check.state))
            failing.push_back(location.check.location);
    std::string names;
    // The last name is joined with "and", those between with a comma: three names read "a, b and
    // c", two read "a and b".
    for (std::size_t i = 0; i < failing.size(); ++i)
        names += (i == 0 ? "" : i + 1 == failing.size() ? " and " : ", ") + failing[i];
    return "Seen " + std::string(verdict.state == ServerState::Down ? "down" : "failing") + " from " + names + ".";
}

// Wall-clock seconds, for what is stored, shown or compared with other locations. Turns and timers
// use the steady clock instead, so setting the system time does not move them.
std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Limits that end every check well within the interval.
CheckLimits limitsFor(std::chrono::seconds interval)
{
    CheckLimits limits;
    // Connecting may take half the interval but at most 5 s, the whole check one second less than
    // the interval but at most 20 s. An interval of 60 s gives 5 s and 20 s; one of 6 s gives 3 s
    // and 5 s.
    const auto half = std::chrono::duration_cast<std::chrono::milliseconds>(interval) / 2;
    limits.connectTimeout = std::min<std::chrono::milliseconds>(std::chrono::seconds(5), half);
    limits.readTimeout = limits.connectTimeout;
    limits.totalTimeout = std::min<std::chrono::milliseconds>(std::chrono::seconds(20), interval - std::chrono::seconds(1));
    limits.placeTimeout = limits.totalTimeout;
    return limits;
}

// Windows are given by weekday and minute of the day in local time, so the time is converted
// first; one window that contains it is enough. Servers without windows skip the conversion.
bool inMaintenance(const WatchedServer& server, std::int64_t time)
{
    if (server.maintenance.empty())
        return false;
    const LocalClock clock = localClockOf(time);
    return std::any_of(server.maintenance.begin(), server.maintenance.end(),
                       [&](const MaintenanceWindow& window) { return window.contains(clock.weekday, clock.minuteOfDay); });
}

// No history (nullopt) also clears the uptime and the days, so that old figures are not shown
// beside the mark that history is unavailable. When the days were handed to publishDays, they
// arrive here empty on purpose.
void applyHistory(ServerSummary& summary, std::optional<HistorySummary> history)
{
    summary.historyUnavailable = !history;
    summary.uptime = history ? history->uptime : decltype(summary.uptime){};
    summary.days = history ? std::move(history->days) : std::vector<DaySummary>{};
}

// The servers' summaries from history; their days go to publishDays instead, when there is one, a
// few hundred servers at a time, so that thousands of servers' days are never copied at once.
std::vector<std::pair<std::string, std::optional<HistorySummary>>> readSummaries(
    HistoryStore& history, const std::vector<std::string>& slugs, const std::function<void(DaysUpdate)>& publishDays)
{
    const std::int64_t now = unixNow();
    const std::int64_t today = localDayOf(now);
    std::vector<std::pair<std::string, std::optional<HistorySummary>>> summaries;
    DaysUpdate days;
    summaries.reserve(slugs.size());
    for (std::size_t from = 0; from < slugs.size(); from += kDaysAtOnce) {
        // 600 servers are read as 256, 256 and 88, so one call to the store stays bounded however
        // long the list is.
        const std::vector<std::string> some(slugs.begin() + static_cast<std::ptrdiff_t>(from),
                                            slugs.begin() + static_cast<std::ptrdiff_t>(std::min(slugs.size(), from + kDaysAtOnce)));
        std::vector<std::optional<HistorySummary>> read = history.summaries(some, now, today);
        // Makes read[i] valid for every slug asked for, however many answers came back; one that
        // is missing counts as history unavailable.
        read.resize(some.size());
        for (std::size_t i = 0; i < some.size(); ++i) {
            std::optional<HistorySummary>& summary = read[i];
            if (publishDays) {
                std::vector<DaySummary> shown = summary ? std::exchange(summary->days, {}) : std::vector<DaySummary>{};
                shown.shrink_to_fit(); // kept for long: no room to grow
                days.push_back({some[i], std::move(shown)});
                if (days.size() == kDaysAtOnce)
                    publishDays(std::exchange(days, {}));
            }
            summaries.emplace_back(some[i], std::move(summary));
        }
    }
    // The last group is seldom full: of 600 servers, the remaining 88 are handed on here.
    if (publishDays && !days.empty())
        publishDays(std::move(days));
    return summaries;
}

} // namespace

// The loops and the history are kept by reference, also in work posted to the loops, so they must
// outlive that work and not just this object. Handlers hold a weak pointer to m_self and lock it
// before they touch the service. That only tells whether it still exists, so it must not be
// destroyed on another thread while the io loop runs handlers.
StatusService::StatusService(boost::asio::io_context& io, boost::asio::io_context& writerLoop, HistoryStore& history,
                             CheckStarter startCheck, AlertSink alert, std::function<void(const std::string&)> log)
    : m_io(io)
    , m_writerLoop(writerLoop)
    , m_history(history)
    , m_startCheck(std::move(startCheck))
    , m_alert(std::move(alert))
    , m_log(std::move(log))
    , m_self(std::make_shared<StatusService*>(this))
    , m_timer(io)
    , m_writeTimer(io)
    , m_publishTimer(io)
    , m_othersTimer(io)
{
}

// Releasing m_self turns handlers that come later into no-ops. Nothing is written here: checks
// still waiting are lost unless stop has finished first.
StatusService::~StatusService() = default;

// Serves for the first setup and for every reload. The new list is built aside while find still
// looks in the old one; servers are matched by slug, and one that is kept takes along its summary,
// alert state, log and any check under way. Servers no longer listed are dropped with the old
// list.
void StatusService::configure(const StatusConfig& config)
{
    const Clock::time_point now = Clock::now();
    const auto interval = std::chrono::duration_cast<Clock::duration>(config.interval);
    const auto count = static_cast<std::int64_t>(config.servers.size());
    std::vector<Server> servers;
    std::map<std::string, std::size_t> bySlug;
    std::vector<std::string> fresh;
    for (std::int64_t i = 0; i < count; ++i) {
        const WatchedServer& watched = config.servers[static_cast<std::size_t>(i)];
        Server server;
        if (Server* old = find(watched.slug)) {
            // Its check under way goes on, and its turn stays where it was in the interval.
            server = std::move(*old);
            if (config.interval != m_config.interval) {
                // A new interval: the wait left shrinks or grows with it, so the spread stays even.
                const auto scaled = [&](Clock::time_point at) {
                    // Going from 60 s to 30 s, a wait of 40 s becomes 20 s. A turn already due
                    // stays as it is, since there is no wait left to scale.
                    return at <= now ? at : now + (at - now) * config.interval.count() / m_config.interval.count();
                };
                server.due = scaled(server.due);
                server.nextTurn = scaled(server.nextTurn);
            }
            // A new handshake is tried at once, so that a corrected chronicle shows without a wait.
            if (watched.gameHandshake != server.config.gameHandshake)
                server.due = now;
            // So are servers looked for elsewhere now.
            if (watched.places != server.config.places)
                server.due = now;
        } else {
            // Checked at once, then in its turn from one interval on.
            server.due = now;
            // Four new servers at 60 s get their next turns 60, 75, 90 and 105 s from now, so that
            // after the first round the checks are spread evenly over the interval.
            server.nextTurn = now + interval + interval * i / std::max<std::int64_t>(count, 1);
            server.summary.slug = watched.slug;
            fresh.push_back(watched.slug);
        }
        server.config = watched;
        server.summary.name = watched.name;
        server.summary.host = watched.host;
        server.summary.places = watched.places;
        server.summary.group = watched.group;
        server.alerts.setAfter(config.alerts.after);
        bySlug[watched.slug] = servers.size();
        servers.push_back(std::move(server));
    }
    // The list and its index are replaced together: positions in m_bySlug, m_turns and m_changed
    // mean places in m_servers and are worthless once it is reordered.
    m_servers = std::move(servers);
    m_bySlug = std::move(bySlug);
    m_config = config;
    // A server with a check under way gets no turn here; finish puts it back. With a turn as well,
    // it would be checked twice at the same time.
    m_turns.clear();
    for (std::size_t i = 0; i < m_servers.size(); ++i)
        if (!m_servers[i].checking)
            m_turns.emplace(m_servers[i].due, i);
    ++m_changes;
    // Handed on at once: a page asked for after a reload shows the new list.
    m_listChanged = true;
    // These are positions in the old list, and the whole list is handed on anyway.
    m_changed.clear();
    publishNow();
    // Before start, readHistoryNow can read for the whole list; afterwards only servers new to it
    // need their history, read without holding up the io loop.
    if (m_started && !fresh.empty())
        refreshInBackground(std::move(fresh));
    armTimer();
}

// To be called after any change to a server's summary: it moves the count that tells readers their
// copy is old, and notes the server for the next update. When the whole list is due to go out,
// single servers need no note.
void StatusService::changed(std::size_t index)
{
    ++m_changes;
    if (!m_listChanged)
        m_changed.insert(index);
    publishSoon();
}

// The first change starts the wait and later ones join it without putting it off, so a steady
// stream of results still reaches the pages every 250 ms.
void StatusService::publishSoon()
{
    if (!m_publisher || m_publishTimerSet || m_stopping)
        return;
    m_publishTimerSet = true;
    m_publishTimer.expires_after(kPublishEvery);
    m_publishTimer.async_wait([self = std::weak_ptr(m_self)](const boost::system::error_code& error) {
        const auto service = self.lock();
        if (!service)
            return;
        (*service)->m_publishTimerSet = false;
        // A cancelled wait, as from stop, clears the flag but hands nothing on.
        if (!error)
            (*service)->publishNow();
    });
}

// Hands on the whole list after configure, otherwise only the servers noted by changed. Does
// nothing without a publisher or without changes, so a timer that fires after configure has
// already published is harmless. A log goes out once: a server without a new log since the last
// update is sent with none.
void StatusService::publishNow()
{
    if (!m_publisher || (!m_listChanged && m_changed.empty()))
        return;
    StatusUpdate update;
    update.whole = m_listChanged;
    update.intervalSeconds = static_cast<int>(m_config.interval.count());
    update.timeZone = timeZoneName(m_config.timeZone);
    update.language = m_config.language;
    // The logs are handed on, not copied: only the pages show them.
    const auto add = [&](Server& server) { update.servers.push_back({server.summary, std::exchange(server.lastLog, {})}); };
    if (m_listChanged) {
        update.servers.reserve(m_servers.size());
        for (Server& server : m_servers)
            add(server);
    } else {
        update.servers.reserve(m_changed.size());
        for (const std::size_t index : m_changed)
            add(m_servers[index]);
    }
    m_listChanged = false;
    m_changed.clear();
    m_publisher(std::move(update));
}

// Reads on the caller's thread and blocks it, and publishDays is called on that thread too.
// Elsewhere the summaries are read on the writer loop.
void StatusService::readHistoryNow()
{
    std::vector<std::string> slugs;
    for (const Server& server : m_servers)
        slugs.push_back(server.config.slug);
    takeSummaries(readSummaries(m_history, slugs, m_publishDays));
    // The other locations too: a first check judged without them would call a server down alone.
    if (m_history.shared())
        takeOthers(m_history.latestChecks(m_config.location, unixNow() - kSilentShownSeconds));
}

// Until this call configure only fills the queue of turns, as armTimer does nothing before it.
// Reading the other locations needs a store that they share.
void StatusService::start()
{
    if (m_started || m_stopping)
        return;
    m_started = true;
    armTimer();
    if (m_history.shared())
        readOthersSoon();
}

// Ends the timers at once but lets checks under way finish, so that their results are still
// written. done may be called before this returns, when nothing is under way and nothing waits to
// be written.
void StatusService::stop(std::function<void(bool allWritten)> done)
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_stopped = std::move(done);
    m_timer.cancel();
    m_timerAt.reset();
    m_writeTimer.cancel();
    m_publishTimer.cancel();
    m_othersTimer.cancel();
    stopIfIdle();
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

// One timer serves all servers and is set for the earliest turn. m_timerAt is the time it is set
// for: an earlier turn replaces the wait, and a handler of the replaced wait that was already
// queued sees another time there and gives up.
void StatusService::armTimer()
{
    if (!m_started || m_stopping || m_turns.empty())
        return;
    const Clock::time_point at = m_turns.begin()->first;
    if (m_timerAt && *m_timerAt <= at)
        return; // it wakes soon enough, and looks again then
    m_timerAt = at;
    m_timer.expires_at(at);
    m_timer.async_wait([self = std::weak_ptr(m_self), at](const boost::system::error_code& error) {
        const auto service = self.lock();
        if (error || !service || (*service)->m_timerAt != at)
            return;
        (*service)->m_timerAt.reset();
        (*service)->startDueChecks();
    });
}

// Takes every turn that is due out of the queue and starts its check; finish returns the server to
// the queue, so a server has one check under way at most.
void StatusService::startDueChecks()
{
    const Clock::time_point now = Clock::now();
    const auto interval = std::chrono::duration_cast<Clock::duration>(m_config.interval);
    const CheckLimits limits = limitsFor(m_config.interval);
    std::vector<std::size_t> due;
    while (!m_turns.empty() && m_turns.begin()->first <= now) {
        due.push_back(m_turns.begin()->second);
        m_turns.erase(m_turns.begin());
    }
    for (const std::size_t index : due) {
        Server& server = m_servers[index];
        server.checking = true;
        // The next turn keeps the phase: a late check does not push the later ones back.
        Clock::time_point next = std::max(server.due, server.nextTurn);
        // At 60 s, a turn due at second 100 and taken up at 101 leads to 160; taken up at 230 it
        // leads to 280. Turns missed meanwhile are skipped, not made up for.
        while (next <= now)
            next += interval;
        server.due = server.nextTurn = next;
        ++m_underWay;
        // The callback carries the slug and copies of what was checked, not the position: a reload
        // during the check can move the server, remove it or change its host, and finish compares
        // the copies to find out.
        m_startCheck(server.config.host, server.config.places, limits, server.config.gameHandshake,
                     [self = std::weak_ptr(m_self), slug = server.config.slug, host = server.config.host,
                      places = server.config.places, handshake = server.config.gameHandshake](HostCheckResult result) {
                         if (const auto service = self.lock())
                             (*service)->finish(slug, host, places, handshake, result);
                     });
    }
    armTimer();
}

// Takes in the result of one check, on the io loop. A result for a server that is gone, or for
// settings that have changed since, is thrown away rather than shown or stored.
void StatusService::finish(const std::string& slug, const std::string& host, const ServerPlaces& places,
                           const std::optional<GameHandshake>& gameHandshake, const HostCheckResult& result)
{
    // Counted down before anything else, for discarded results too: stop waits for this to reach
    // zero.
    --m_underWay;
    Server* server = find(slug);
    if (!server || !server->checking) {
        // Its server was removed meanwhile (and perhaps added again, with a turn of its own).
    } else if (server->config.host != host || server->config.places != places ||
               server->config.gameHandshake != gameHandshake) {
        // Its host, its servers' places or its handshake changed meanwhile: the new one is checked at once.
        server->checking = false;
        // nextTurn is left alone, so the extra check does not shift the server's place in the
        // interval.
        server->due = Clock::now();
        m_turns.emplace(server->due, m_bySlug.at(slug));
    } else {
        server->checking = false;
        m_turns.emplace(server->due, m_bySlug.at(slug));
        const std::int64_t now = unixNow();
        CheckReading reading = readCheck(result, m_config.slow, inMaintenance(server->config, now));
        // The order matters: own must hold this check before judge reads it, and judge comes after
        // showCheck because the verdict has the last word on the state shown.
        showCheck(server->summary, reading, now);
        server->own = LocationCheck{m_config.location, now, reading.state, reading.latencySeconds};
        const LocationVerdict verdict = judge(*server, now);
        // This location reached the server but the verdict is down, so its own reason would not
        // explain the alert; the locations that saw the failure are named instead.
        if (countsAsDown(verdict.state) && !countsAsDown(reading.state))
            reading.reason = seenFailingFrom(verdict);
        StoredCheck stored = storedCheckOf(slug, reading, now, localDayOf(now), m_config.interval);
        stored.verdict = verdict.state;
        stored.location = m_config.location;
        m_unwritten.push_back(std::move(stored));
        dropBeyondBound();
        server->lastLog = std::move(reading.logLines);
        changed(m_bySlug.at(slug));

        // Alerts follow the verdict, at this location's pace.
        if (const auto kind = server->alerts.take(verdict.state); kind && m_alert)
            claimAndAlert(*kind, server->summary, reading.reason, now);
    }
    if (m_stopping)
        stopIfIdle();
    else {
        armTimer();
        writeSoon();
    }
}

// Weighs this location's last check with those of the others and puts the verdict into the
// summary. The caller must call changed afterwards for the pages to see it.
LocationVerdict StatusService::judge(Server& server, std::int64_t now)
{
    std::vector<LocationCheck> checks = server.others;
    if (server.own)
        checks.push_back(*server.own);
    LocationVerdict verdict = verdictOf(std::move(checks), now, {m_config.interval.count(), m_config.quorum});
    // Without a single check from anywhere there is nothing to judge, and the state stays what it
    // was.
    if (server.own || !server.others.empty())
        server.summary.state = verdict.state;
    server.summary.locations = verdict.locations;
    server.summary.unreachableFrom = verdict.unreachableFrom;
    return verdict;
}

// Sets up one reading; takeOthers asks for the next when it arrives. So readings do not pile up
// behind a slow store, and a new interval takes effect from the next wait on.
void StatusService::readOthersSoon()
{
    if (m_stopping)
        return;
    m_othersTimer.expires_after(othersEvery(m_config.interval));
    m_othersTimer.async_wait([self = std::weak_ptr(m_self)](const boost::system::error_code& error) {
        if (const auto service = self.lock(); service && !error)
            (*service)->readOthers();
    });
}

// Location and time are copied now, as m_config may not be touched from the writer loop. The work
// guard keeps the io loop running until the answer is posted back.
void StatusService::readOthers()
{
    if (m_readingOthers || m_stopping)
        return;
    m_readingOthers = true;
    boost::asio::post(m_writerLoop, [self = std::weak_ptr(m_self), &history = m_history, &io = m_io,
                                     work = boost::asio::make_work_guard(m_io), location = m_config.location,
                                     since = unixNow() - kSilentShownSeconds]() mutable {
        auto latest = history.latestChecks(location, since);
        boost::asio::post(io, [self, work = std::move(work), latest = std::move(latest)]() mutable {
            if (const auto service = self.lock())
                (*service)->takeOthers(std::move(latest));
        });
    });
}

// Takes the others' latest checks and judges again the servers for which they changed. A server
// that no longer has any loses its old ones. Alerts are left to finish.
void StatusService::takeOthers(std::optional<std::vector<LatestCheck>> latest)
{
    // The flag is set only for a reading in the background. When readHistoryNow calls this
    // directly, no timer is started.
    if (std::exchange(m_readingOthers, false))
        readOthersSoon();
    if (!latest)
        return; // the store said why; what was read before stays
    std::map<std::string, std::vector<LocationCheck>> bySlug;
    // The configured location may have changed since the reading was asked for; without this test
    // its own checks would count a second time.
    for (LatestCheck& check : *latest)
        if (check.check.location != m_config.location)
            bySlug[check.slug].push_back(std::move(check.check));
    const std::int64_t now = unixNow();
    for (std::size_t i = 0; i < m_servers.size(); ++i) {
        Server& server = m_servers[i];
        const auto found = bySlug.find(server.config.slug);
        std::vector<LocationCheck> others = found == bySlug.end() ? std::vector<LocationCheck>{} : std::move(found->second);
        // Sorted by location, so that the comparison below sees changed checks and not merely
        // another order of rows.
        std::sort(others.begin(), others.end(),
                  [](const LocationCheck& a, const LocationCheck& b) { return a.location < b.location; });
        if (others == server.others)
            continue;
        server.others = std::move(others);
        judge(server, now);
        changed(i);
    }
}

// The claim is made in the shared history on the writer loop, and only the instance that gets it
// goes on to send. The summary is copied because the server may change or be removed before the
// answer is back.
void StatusService::claimAndAlert(AlertKind kind, const ServerSummary& summary, std::string reason, std::int64_t now)
{
    // Another instance whose verdict came a little sooner may have sent it within this.
    const std::int64_t within = kCountedIntervals * m_config.interval.count() + kClockMarginSeconds;
    boost::asio::post(m_writerLoop, [self = std::weak_ptr(m_self), &history = m_history, &io = m_io,
                                     work = boost::asio::make_work_guard(m_io), kind, summary, reason = std::move(reason),
                                     event = AlertEvent{summary.slug, std::string(alertKindName(kind)), now},
                                     within]() mutable {
        if (!history.claimAlert(event, within))
            return;
        boost::asio::post(io, [self, work = std::move(work), kind, summary = std::move(summary),
                               reason = std::move(reason)] {
            if (const auto service = self.lock(); service && (*service)->m_alert)
                (*service)->m_alert(kind, summary, reason);
        });
    });
}

// Keeps the checks held in memory within m_mostUnwritten. With a bound of 1000 and 1001 held, 1 +
// 100 are dropped and 900 remain, so the next hundred checks cause no further move.
void StatusService::dropBeyondBound()
{
    // With a write under way its batch counts too: it comes back if it fails.
    const std::size_t held = m_unwritten.size() + m_beingWritten;
    if (held <= m_mostUnwritten)
        return;
    // A tenth more than the excess at once, so that a full store does not move every check each time.
    const std::size_t drop = std::min(m_unwritten.size(), held - m_mostUnwritten + m_mostUnwritten / 10);
    // The oldest are at the front. Checks already handed to the writer cannot be dropped here,
    // hence the limit to what still waits.
    m_unwritten.erase(m_unwritten.begin(), m_unwritten.begin() + static_cast<std::ptrdiff_t>(drop));
    m_dropped += drop;
}

// The first check waiting starts the timer and those that come within the second join its batch.
// During a write nothing is set up, as written calls this again.
void StatusService::writeSoon()
{
    if (m_writing || m_writeTimerSet || m_unwritten.empty())
        return;
    m_writeTimerSet = true;
    m_writeTimer.expires_after(kWriteEvery);
    m_writeTimer.async_wait([self = std::weak_ptr(m_self)](const boost::system::error_code& error) {
        const auto service = self.lock();
        if (!service)
            return;
        (*service)->m_writeTimerSet = false;
        if (!error)
            (*service)->startWrite();
    });
}

// Hands all waiting checks to the writer loop as one batch; m_writing keeps a second batch from
// starting before the outcome of the first is known. Called by the timer, and by stopIfIdle for
// the last write.
void StatusService::startWrite()
{
    if (m_writing || m_unwritten.empty())
        return;
    m_writing = true;
    m_beingWritten = m_unwritten.size();
    const std::int64_t now = unixNow();
    const bool prune = now - m_lastPrune >= kPruneEverySeconds;
    if (prune)
        m_lastPrune = now;
    // The work guard keeps the loop running until the outcome is back, even once all else has ended.
    boost::asio::post(m_writerLoop, [self = std::weak_ptr(m_self), &history = m_history, &io = m_io,
                                     work = boost::asio::make_work_guard(m_io), publishDays = m_publishDays,
                                     batch = std::exchange(m_unwritten, {}), prune, now]() mutable {
        const WriteOutcome outcome = history.write(batch);
        std::vector<std::pair<std::string, std::optional<HistorySummary>>> summaries;
        // Summaries are read after the write so that they include the batch, and only for servers
        // in it. After a failure nothing is read or pruned, and the batch goes back to be tried
        // again.
        if (outcome.written) {
            std::vector<std::string> slugs;
            for (const StoredCheck& check : batch)
                slugs.push_back(check.slug);
            // unique removes only neighbours that are equal, so the slugs must be sorted first; a
            // server checked twice in the batch is then read once.
            std::sort(slugs.begin(), slugs.end());
            slugs.erase(std::unique(slugs.begin(), slugs.end()), slugs.end());
            summaries = readSummaries(history, slugs, publishDays);
            if (prune)
                history.prune(now, localDayOf(now));
        }
        boost::asio::post(io, [self, work = std::move(work), batch = std::move(batch), outcome,
                               summaries = std::move(summaries)]() mutable {
            if (const auto service = self.lock())
                (*service)->written(std::move(batch), outcome, std::move(summaries));
        });
    });
}

// Back on the io loop with the outcome. A failed batch is kept and tried again about a second
// later, except during a stop, when the checks are given up so that the stop can end.
void StatusService::written(std::vector<StoredCheck> batch, const WriteOutcome& outcome, Summaries summaries)
{
    m_writing = false;
    // Reset before dropBeyondBound below, or a batch that came back would be counted twice and too
    // much dropped.
    m_beingWritten = 0;
    if (!outcome.written) {
        const std::size_t waiting = batch.size() + m_unwritten.size();
        if (m_stopping) {
            m_log("history: " + std::string(outcome.diskFull ? "the disk is full" : outcome.error) + "; " +
                  std::to_string(waiting) + " checks could not be written before the stop");
            m_unwritten.clear();
            m_finalWriteFailed = true;
        } else {
            // The failed batch goes in front of what came in meanwhile: the checks stay in order
            // of time, and dropBeyondBound relies on the oldest being first.
            batch.insert(batch.end(), std::make_move_iterator(m_unwritten.begin()),
                         std::make_move_iterator(m_unwritten.end()));
            m_unwritten = std::move(batch);
            dropBeyondBound();
            m_writeFailing = true;
            if (m_writeFailureSaid.due())
                m_log(std::string("history: ") + (outcome.diskFull ? "the disk is full" : outcome.error) + "; " +
                      std::to_string(m_unwritten.size()) + " checks wait to be written" +
                      (m_dropped > 0 ? ", " + std::to_string(m_dropped) + " oldest dropped as more than " +
                                           std::to_string(m_mostUnwritten) + " waited"
                                     : std::string()));
        }
    } else {
        if (m_writeFailing) {
            m_writeFailing = false;
            m_writeFailureSaid = OnceAMinute{}; // a new failure is said at once
            m_log("history: writing again" +
                  (m_dropped > 0 ? ", " + std::to_string(m_dropped) + " checks were dropped meanwhile" : std::string()));
            // The count runs on through repeated failures and starts afresh only here, once it has
            // been logged.
            m_dropped = 0;
        }
        takeSummaries(std::move(summaries));
    }
    if (m_stopping)
        stopIfIdle();
    else
        writeSoon();
}

// Looks each slug up again, since the list may have changed while history was read; servers
// removed meanwhile are passed over.
void StatusService::takeSummaries(Summaries summaries)
{
    for (auto& [slug, history] : summaries) {
        if (const auto found = m_bySlug.find(slug); found != m_bySlug.end()) {
            applyHistory(m_servers[found->second].summary, std::move(history));
            changed(found->second);
        }
    }
}

void StatusService::refreshInBackground(std::vector<std::string> slugs)
{
    boost::asio::post(m_writerLoop,
                      [self = std::weak_ptr(m_self), &history = m_history, &io = m_io,
                       work = boost::asio::make_work_guard(m_io), publishDays = m_publishDays,
                       slugs = std::move(slugs)]() mutable {
                          // readSummaries runs here on the writer loop, while the inner handler is
                          // being built; only its finished result travels to the io loop.
                          boost::asio::post(io, [self, work = std::move(work),
                                                 summaries = readSummaries(history, slugs, publishDays)]() mutable {
                              if (const auto service = self.lock())
                                  (*service)->takeSummaries(std::move(summaries));
                          });
                      });
}

// Called by stop and again whenever a check or a write ends during the stop; it goes on only when
// neither is under way.
void StatusService::stopIfIdle()
{
    if (!m_stopping || m_underWay > 0 || m_writing || !m_stopped)
        return;
    // Results that came in during the stop get one last write, and written then comes back here.
    // After a failure m_finalWriteFailed prevents another try, which could otherwise repeat
    // without end.
    if (!m_unwritten.empty() && !m_finalWriteFailed) {
        startWrite();
        return;
    }
    // Emptied before the call, so that done is called only once even if this is reached again.
    auto stopped = std::exchange(m_stopped, {});
    stopped(!m_finalWriteFailed);
}

// Fills m_shown anew at each call and returns a reference to it: the next call overwrites what the
// caller holds, and it may be used on the io loop only. The servers are in the order of the
// configuration.
const StatusOverview& StatusService::overview() const
{
    StatusOverview& overview = m_shown;
    overview.servers.clear();
    overview.servers.reserve(m_servers.size());
    for (const Server& server : m_servers)
        overview.servers.push_back(server.summary);
    overview.intervalSeconds = static_cast<int>(m_config.interval.count());
    overview.generatedAt = unixNow();
    overview.timeZone = timeZoneName(m_config.timeZone);
    overview.language = m_config.language;
    return overview;
}

std::optional<ServerSummary> StatusService::summary(const std::string& slug) const
{
    const Server* server = find(slug);
    if (!server)
        return std::nullopt;
    return server->summary;
}

// Reads no history, and so marks it unavailable; the caller has to add it. The log is empty once
// publishNow has handed it on.
std::optional<ServerDetail> StatusService::detail(const std::string& slug) const
{
    const Server* server = find(slug);
    if (!server)
        return std::nullopt;
    ServerDetail detail;
    detail.summary = server->summary;
    detail.lastLog = server->lastLog.value_or(std::vector<std::string>{});
    detail.historyUnavailable = true;
    return detail;
}

// Moves on with every configure and every change to a server, so an equal count means that a page
// drawn from the summaries is still current.
std::uint64_t StatusService::changeCount() const { return m_changes; }

// Includes the batch being written, which is not in the store for certain until written has seen
// the outcome.
std::size_t StatusService::unwrittenChecks() const { return m_unwritten.size() + m_beingWritten; }

} // namespace quellary::status
