#include "app/status/sqlite_history.h"

#include "app/status/local_calendar.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace quellary::status {

namespace {

int storedState(ServerState state) { return stateFacts(state).storedCode; }
ServerState stateOfStored(int value) { return stateOfStoredCode(value); }
bool isFailure(ServerState state) { return countsAsDown(state); }
bool isSuccess(ServerState state) { return countsAsUp(state); }

// Which column of the sums a state counts in, in the order up, degraded, partial, down,
// maintenance, not_done (the stored codes' order from 1); -1 for none.
int sumColumn(ServerState state) { return stateFacts(state).storedCode - 1; }

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS servers(id INTEGER PRIMARY KEY, slug TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS checks(server INTEGER NOT NULL, time INTEGER NOT NULL, state INTEGER NOT NULL,
    latency_ms INTEGER, PRIMARY KEY(server, time)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS hourly(server INTEGER NOT NULL, hour INTEGER NOT NULL,
    up INTEGER NOT NULL, degraded INTEGER NOT NULL, partial INTEGER NOT NULL, down INTEGER NOT NULL,
    maintenance INTEGER NOT NULL, not_done INTEGER NOT NULL, latency_sum_ms INTEGER NOT NULL,
    latency_count INTEGER NOT NULL, PRIMARY KEY(server, hour)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS daily(server INTEGER NOT NULL, day INTEGER NOT NULL,
    up INTEGER NOT NULL, degraded INTEGER NOT NULL, partial INTEGER NOT NULL, down INTEGER NOT NULL,
    maintenance INTEGER NOT NULL, not_done INTEGER NOT NULL, down_seconds INTEGER NOT NULL,
    incidents INTEGER NOT NULL, PRIMARY KEY(server, day)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS incidents(id INTEGER PRIMARY KEY, server INTEGER NOT NULL, start INTEGER NOT NULL,
    end INTEGER, state INTEGER NOT NULL, reason TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS incidents_by_server ON incidents(server, start);
)";

// One prepared statement, reset after each use.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr) != SQLITE_OK)
            throw HistoryOpenError(std::string("cannot prepare a query: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds values in order from the first parameter, after a reset.
    template <typename... Values>
    Statement& with(Values... values)
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        int index = 1;
        (bindOne(index++, values), ...);
        return *this;
    }
    // Steps once: SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return sqlite3_step(m_statement); }
    // Steps once in a read: true at a row, false at the end; a failure throws ReadFailure.
    bool next();
    std::int64_t integer(int column) { return sqlite3_column_int64(m_statement, column); }
    bool isNull(int column) { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    std::string text(int column)
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                     : std::string();
    }
    void reset() { sqlite3_reset(m_statement); }

private:
    void bindOne(int index, std::int64_t value) { sqlite3_bind_int64(m_statement, index, value); }
    void bindOne(int index, int value) { sqlite3_bind_int64(m_statement, index, value); }
    void bindOne(int index, std::nullptr_t) { sqlite3_bind_null(m_statement, index); }
    void bindOne(int index, const std::string* value)
    {
        sqlite3_bind_text(m_statement, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
    }

    sqlite3_stmt* m_statement = nullptr;
};

// A failed write's code, carried to the batch's end.
struct WriteFailure {
    int code;
};

// A failed read's code, carried to the read's end.
struct ReadFailure {
    int code;
};

bool Statement::next()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    sqlite3_reset(m_statement);
    throw ReadFailure{code};
}

void run(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw HistoryOpenError(text);
    }
}

std::optional<double> uptimeOf(std::int64_t good, std::int64_t counted)
{
    if (counted <= 0)
        return std::nullopt;
    return static_cast<double>(good) / static_cast<double>(counted);
}

} // namespace

struct SqliteHistory::Statements {
    explicit Statements(sqlite3* db)
        : findServer(db, "SELECT id FROM servers WHERE slug = ?")
        , addServer(db, "INSERT INTO servers(slug) VALUES(?)")
        , addCheck(db, "INSERT OR REPLACE INTO checks(server, time, state, latency_ms) VALUES(?, ?, ?, ?)")
        , addHour(db, "INSERT INTO hourly VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT(server, hour) "
                      "DO UPDATE SET up = up + ?3, degraded = degraded + ?4, partial = partial + ?5, "
                      "down = down + ?6, maintenance = maintenance + ?7, not_done = not_done + ?8, "
                      "latency_sum_ms = latency_sum_ms + ?9, latency_count = latency_count + ?10")
        , addDay(db, "INSERT INTO daily VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT(server, day) "
                     "DO UPDATE SET up = up + ?3, degraded = degraded + ?4, partial = partial + ?5, "
                     "down = down + ?6, maintenance = maintenance + ?7, not_done = not_done + ?8, "
                     "down_seconds = down_seconds + ?9, incidents = incidents + ?10")
        , openIncident(db, "SELECT id, state FROM incidents WHERE server = ? AND end IS NULL ORDER BY start DESC LIMIT 1")
        , startIncident(db, "INSERT INTO incidents(server, start, end, state, reason) VALUES(?, ?, NULL, ?, ?)")
        , worsenIncident(db, "UPDATE incidents SET state = ? WHERE id = ?")
        , endIncident(db, "UPDATE incidents SET end = ? WHERE id = ?")
        , hourSums(db, "SELECT total(up), total(degraded), total(partial), total(down) FROM hourly "
                       "WHERE server = ? AND hour >= ?")
        , daySums(db, "SELECT day, up, degraded, partial, down, down_seconds, incidents FROM daily "
                      "WHERE server = ? AND day > ? ORDER BY day")
        , rawResponses(db, "SELECT time, latency_ms FROM checks WHERE server = ? AND time >= ? "
                           "AND latency_ms IS NOT NULL ORDER BY time")
        , hourlyResponses(db, "SELECT hour, latency_sum_ms, latency_count FROM hourly WHERE server = ? "
                              "AND hour >= ? AND latency_count > 0 ORDER BY hour")
        , newestCheck(db, "SELECT MAX(time) FROM checks WHERE server = ?")
        , newestIncidents(db, "SELECT start, end, state, reason FROM incidents WHERE server = ? "
                              "ORDER BY start DESC LIMIT ?")
        , allServers(db, "SELECT id FROM servers")
        , pruneChecks(db, "DELETE FROM checks WHERE server = ? AND time < ?")
        , pruneHours(db, "DELETE FROM hourly WHERE server = ? AND hour < ?")
        , pruneDays(db, "DELETE FROM daily WHERE server = ? AND day < ?")
        , pruneIncidents(db, "DELETE FROM incidents WHERE server = ? AND end IS NOT NULL AND end < ?")
    {
    }

    Statement findServer, addServer, addCheck, addHour, addDay, openIncident, startIncident, worsenIncident,
        endIncident, hourSums, daySums, rawResponses, hourlyResponses, newestCheck, newestIncidents, allServers, pruneChecks,
        pruneHours, pruneDays, pruneIncidents;
};

SqliteHistory::SqliteHistory(const std::string& path, HistoryRetention retention, std::optional<int> maxPages)
    : m_retention(retention)
{
    const int opened = sqlite3_open_v2(path.c_str(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (opened != SQLITE_OK)
            throw HistoryOpenError(m_db ? sqlite3_errmsg(m_db) : "out of memory");
        sqlite3_busy_timeout(m_db, 5000);
        sqlite3_extended_result_codes(m_db, 0);
        run(m_db, "PRAGMA page_size = 4096");
        run(m_db, "PRAGMA journal_mode = WAL");
        run(m_db, "PRAGMA synchronous = NORMAL");
        // A damaged file says so now, not at some later write.
        Statement check(m_db, "PRAGMA quick_check");
        if (check.step() != SQLITE_ROW)
            throw HistoryOpenError(sqlite3_errmsg(m_db));
        const std::string verdict = check.text(0);
        if (verdict != "ok")
            throw HistoryOpenError("the database is damaged (" + verdict + ")");
        check.reset();
        run(m_db, kSchema);
        m_statements = std::make_unique<Statements>(m_db);
    } catch (const HistoryOpenError& error) {
        m_statements.reset();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw HistoryOpenError(path + ": " + error.what());
    }
    setMaxPages(maxPages);
}

SqliteHistory::~SqliteHistory()
{
    m_statements.reset();
    sqlite3_close_v2(m_db);
}

void SqliteHistory::setRetention(HistoryRetention retention)
{
    const std::lock_guard lock(m_mutex);
    m_retention = retention;
}

void SqliteHistory::setMaxPages(std::optional<int> maxPages)
{
    const std::lock_guard lock(m_mutex);
    const std::string sql = "PRAGMA max_page_count = " + std::to_string(maxPages.value_or(1073741823));
    sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
}

std::int64_t SqliteHistory::serverId(const std::string& slug, bool create)
{
    Statements& s = *m_statements;
    const int found = s.findServer.with(&slug).step();
    if (found == SQLITE_ROW) {
        const std::int64_t id = s.findServer.integer(0);
        s.findServer.reset();
        return id;
    }
    s.findServer.reset();
    if (found != SQLITE_DONE) {
        if (create)
            throw WriteFailure{found};
        throw ReadFailure{found};
    }
    if (!create)
        return 0;
    if (const int code = s.addServer.with(&slug).step(); code != SQLITE_DONE)
        throw WriteFailure{code};
    return sqlite3_last_insert_rowid(m_db);
}

void SqliteHistory::setLog(std::function<void(const std::string&)> log)
{
    const std::lock_guard lock(m_mutex);
    m_log = std::move(log);
}

void SqliteHistory::readFailed(const std::string& what)
{
    const std::string message = std::string("history: cannot read ") + what + ": " + sqlite3_errmsg(m_db);
    if (m_log)
        m_log(message);
}

WriteOutcome SqliteHistory::write(const std::vector<StoredCheck>& checks)
{
    const std::lock_guard lock(m_mutex);
    Statements& s = *m_statements;
    const auto must = [](int code, int wanted) {
        if (code != wanted)
            throw WriteFailure{code};
    };
    try {
        must(sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        for (const StoredCheck& check : checks) {
            const std::int64_t server = serverId(check.slug, true);
            const int column = sumColumn(check.state);
            if (column < 0)
                continue;
            const bool hasLatency = check.latencySeconds.has_value();
            const std::int64_t latencyMs = hasLatency ? std::llround(check.latencySeconds.value_or(0) * 1000) : 0;
            if (hasLatency)
                must(s.addCheck.with(server, check.time, storedState(check.state), latencyMs).step(), SQLITE_DONE);
            else
                must(s.addCheck.with(server, check.time, storedState(check.state), nullptr).step(), SQLITE_DONE);

            // Incidents: opened by a failure, made worse by a worse one, ended by a success.
            std::int64_t startedIncidents = 0;
            std::optional<std::int64_t> openId;
            ServerState openState = ServerState::Unknown;
            if (s.openIncident.with(server).step() == SQLITE_ROW) {
                openId = s.openIncident.integer(0);
                openState = stateOfStored(static_cast<int>(s.openIncident.integer(1)));
            }
            s.openIncident.reset();
            if (isFailure(check.state) && !openId) {
                must(s.startIncident.with(server, check.time, storedState(check.state), &check.reason).step(),
                     SQLITE_DONE);
                startedIncidents = 1;
            } else if (check.state == ServerState::Down && openId && openState != ServerState::Down) {
                must(s.worsenIncident.with(storedState(check.state), *openId).step(), SQLITE_DONE);
            } else if (isSuccess(check.state) && openId) {
                must(s.endIncident.with(check.time, *openId).step(), SQLITE_DONE);
            }

            std::array<std::int64_t, 6> counts{};
            counts[static_cast<std::size_t>(column)] = 1;
            must(s.addHour
                     .with(server, check.time / 3600, counts[0], counts[1], counts[2], counts[3], counts[4], counts[5],
                           latencyMs, static_cast<std::int64_t>(hasLatency ? 1 : 0))
                     .step(),
                 SQLITE_DONE);
            const std::int64_t downSeconds = isFailure(check.state) ? check.spanSeconds : 0;
            must(s.addDay
                     .with(server, check.localDay, counts[0], counts[1], counts[2], counts[3], counts[4], counts[5],
                           downSeconds, startedIncidents)
                     .step(),
                 SQLITE_DONE);
        }
        must(sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        return {true, false, {}};
    } catch (const WriteFailure& failure) {
        WriteOutcome outcome;
        outcome.diskFull = failure.code == SQLITE_FULL || sqlite3_errcode(m_db) == SQLITE_FULL;
        outcome.error = sqlite3_errmsg(m_db);
        for (Statement* statement : {&s.addCheck, &s.addHour, &s.addDay, &s.startIncident, &s.worsenIncident,
                                     &s.endIncident, &s.addServer})
            statement->reset();
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return outcome;
    }
}

std::optional<HistorySummary> SqliteHistory::summary(const std::string& slug, std::int64_t now, std::int64_t today)
{
    const std::lock_guard lock(m_mutex);
    Statements& s = *m_statements;
    HistorySummary summary;
    std::map<std::int64_t, DaySummary> byDay;
    try {
        const std::int64_t server = serverId(slug, false);
        if (server != 0) {
            // 24 h from the hourly sums: the hour under way and the 23 before it.
            if (s.hourSums.with(server, now / 3600 - 23).next()) {
                const std::int64_t good = s.hourSums.integer(0) + s.hourSums.integer(1);
                summary.uptime[0] = uptimeOf(good, good + s.hourSums.integer(2) + s.hourSums.integer(3));
            }
            s.hourSums.reset();
            // 7, 30 and 90 days from the daily sums, today included.
            std::array<std::int64_t, 3> good{}, counted{};
            constexpr std::array<std::int64_t, 3> kDays{7, 30, 90};
            s.daySums.with(server, today - 90);
            while (s.daySums.next()) {
                const std::int64_t day = s.daySums.integer(0);
                const std::int64_t up = s.daySums.integer(1) + s.daySums.integer(2);
                const std::int64_t all = up + s.daySums.integer(3) + s.daySums.integer(4);
                for (std::size_t i = 0; i < kDays.size(); ++i)
                    if (day > today - kDays[i]) {
                        good[i] += up;
                        counted[i] += all;
                    }
                DaySummary& summaryDay = byDay[day];
                summaryDay.uptime = uptimeOf(up, all);
                summaryDay.downSeconds = s.daySums.integer(5);
                summaryDay.incidents = static_cast<int>(s.daySums.integer(6));
            }
            s.daySums.reset();
            for (std::size_t i = 0; i < kDays.size(); ++i)
                summary.uptime[i + 1] = uptimeOf(good[i], counted[i]);
        }
    } catch (const ReadFailure&) {
        readFailed("the uptime of " + slug);
        return std::nullopt;
    }
    for (std::int64_t day = today - 89; day <= today; ++day) {
        DaySummary summaryDay = byDay.count(day) ? byDay[day] : DaySummary{};
        summaryDay.date = dateOfDay(day);
        summary.days.push_back(std::move(summaryDay));
    }
    return summary;
}

std::optional<std::vector<ResponsePoint>> SqliteHistory::responses(const std::string& slug, std::int64_t from,
                                                                   bool hourly)
{
    const std::lock_guard lock(m_mutex);
    Statements& s = *m_statements;
    std::vector<ResponsePoint> points;
    try {
        const std::int64_t server = serverId(slug, false);
        if (server == 0)
            return points;
        if (hourly) {
            s.hourlyResponses.with(server, from / 3600);
            while (s.hourlyResponses.next())
                points.push_back({s.hourlyResponses.integer(0) * 3600 + 1800,
                                  static_cast<double>(s.hourlyResponses.integer(1)) /
                                      static_cast<double>(s.hourlyResponses.integer(2)) / 1000.0});
            s.hourlyResponses.reset();
            // An hour is drawn at its middle; the hour under way no later than its newest check, or
            // a chart ending now would leave it out.
            if (s.newestCheck.with(server).next() && !points.empty() && !s.newestCheck.isNull(0))
                points.back().time = std::min(points.back().time, s.newestCheck.integer(0));
            s.newestCheck.reset();
        } else {
            s.rawResponses.with(server, from);
            while (s.rawResponses.next())
                points.push_back({s.rawResponses.integer(0), static_cast<double>(s.rawResponses.integer(1)) / 1000.0});
            s.rawResponses.reset();
        }
    } catch (const ReadFailure&) {
        readFailed("the response times of " + slug);
        return std::nullopt;
    }
    return points;
}

std::optional<std::vector<Incident>> SqliteHistory::incidents(const std::string& slug, int limit)
{
    const std::lock_guard lock(m_mutex);
    Statements& s = *m_statements;
    std::vector<Incident> found;
    try {
        const std::int64_t server = serverId(slug, false);
        if (server == 0)
            return found;
        s.newestIncidents.with(server, limit);
        while (s.newestIncidents.next()) {
            Incident incident;
            incident.start = s.newestIncidents.integer(0);
            if (!s.newestIncidents.isNull(1))
                incident.end = s.newestIncidents.integer(1);
            incident.state = stateOfStored(static_cast<int>(s.newestIncidents.integer(2)));
            incident.reason = s.newestIncidents.text(3);
            found.push_back(std::move(incident));
        }
        s.newestIncidents.reset();
    } catch (const ReadFailure&) {
        readFailed("the incidents of " + slug);
        return std::nullopt;
    }
    return found;
}

void SqliteHistory::prune(std::int64_t now, std::int64_t today)
{
    const std::lock_guard lock(m_mutex);
    Statements& s = *m_statements;
    std::vector<std::int64_t> servers;
    s.allServers.with();
    while (s.allServers.step() == SQLITE_ROW)
        servers.push_back(s.allServers.integer(0));
    s.allServers.reset();
    const std::int64_t rawFrom = now - m_retention.raw.count();
    const std::int64_t hourFrom = (now - m_retention.hourly.count()) / 3600;
    const std::int64_t dayFrom = today - m_retention.daily.count() / 86400;
    // One server per transaction, so that pages and writes wait little.
    for (const std::int64_t server : servers) {
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return;
        s.pruneChecks.with(server, rawFrom).step();
        s.pruneHours.with(server, hourFrom).step();
        s.pruneDays.with(server, dayFrom).step();
        s.pruneIncidents.with(server, now - m_retention.daily.count()).step();
        for (Statement* statement : {&s.pruneChecks, &s.pruneHours, &s.pruneDays, &s.pruneIncidents})
            statement->reset();
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

} // namespace quellary::status
