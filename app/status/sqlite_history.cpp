/*
 * Keeps the checks of each server in an SQLite file, with sums by hour and day and the incidents
 * drawn from them, and reads them back as uptime, response times and incidents. Opening locks the
 * file, checks that it is ours and upgrades it before any statement for writing is prepared.
 * Writes, pruning and slug owners share one connection under m_writeMutex, and a batch of checks
 * is one transaction. Reads take a read-only connection from a pool through a Lease, so they need
 * no lock during the query. Failed writes and reads travel as small exceptions that the public
 * methods turn into results.
 */
#include "app/status/sqlite_history.h"

#include "app/status/local_calendar.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace quellary::status {

namespace {

// The rows of checks and incidents hold these codes, so giving a state another code would change
// what old rows mean. The sums lean on them too: a state that counts has a code from 1 to 6, which
// sumColumn turns into an index from 0 to 5.
int storedState(ServerState state) { return stateFacts(state).storedCode; }
ServerState stateOfStored(int value) { return stateOfStoredCode(value); }
bool isFailure(ServerState state) { return countsAsDown(state); }
bool isSuccess(ServerState state) { return countsAsUp(state); }

// Which column of the sums a state counts in, in the order up, degraded, partial, down,
// maintenance, not_done (the stored codes' order from 1); -1 for none.
int sumColumn(ServerState state) { return stateFacts(state).storedCode - 1; }

// The tables as the first version made them (latencies in whole milliseconds); newer versions
// are reached by the steps of kUpgrades, so that every database takes the same path.
constexpr const char* kFirstSchema = R"(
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

// The tables and indexes of ours; a database with any other is another program's.
const std::set<std::string> kOurTables{"servers",   "checks",    "hourly",          "daily",
                                       "incidents", "locations", "incidents_by_server"};

// Step n of kUpgrades takes a database from version n + 1 to n + 2.
const std::vector<const char*> kUpgrades{
    // 2: latencies in microseconds.
    "ALTER TABLE checks RENAME COLUMN latency_ms TO latency_us;"
    "UPDATE checks SET latency_us = latency_us * 1000 WHERE latency_us IS NOT NULL;"
    "ALTER TABLE hourly RENAME COLUMN latency_sum_ms TO latency_sum_us;"
    "UPDATE hourly SET latency_sum_us = latency_sum_us * 1000;",
    // 3: whose each slug is (name, group and host); none for slugs from before.
    "ALTER TABLE servers ADD COLUMN owner_name TEXT;"
    "ALTER TABLE servers ADD COLUMN owner_group TEXT;"
    "ALTER TABLE servers ADD COLUMN owner_host TEXT;",
    // 4: where each check was made from; the checks from before are location 1's, named at the
    // upgrade after the instance that made it.
    "CREATE TABLE locations(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE checks_by_location(server INTEGER NOT NULL, location INTEGER NOT NULL, time INTEGER NOT NULL,"
    " state INTEGER NOT NULL, latency_us INTEGER, PRIMARY KEY(server, location, time)) WITHOUT ROWID;"
    "INSERT INTO checks_by_location SELECT server, 1, time, state, latency_us FROM checks;"
    "DROP TABLE checks;"
    "ALTER TABLE checks_by_location RENAME TO checks;",
};
// The version from which checks carry their location.
constexpr int kLocationsVersion = 4;

} // namespace

// SQLite keeps this number in the file's header, where adoptOrRefuse looks before it changes
// anything. A file marked with another value is refused, so changing it would shut out every
// database already marked.
const std::int32_t SqliteHistory::kApplicationId = 0x516C7279; // "Qlry"
// Follows from the list of upgrades: three steps give version 4. Adding a step at the end is
// enough to raise it, while removing or reordering steps would make the versions stored in
// existing files point at the wrong step.
const int SqliteHistory::kSchemaVersion = 1 + static_cast<int>(kUpgrades.size());

namespace {

// One prepared statement, reset after each use.
class Statement {
public:
    // Prepares at once, so a missing table or column fails the opening of the history. SQLite
    // copies the text of the query, so sql need not outlive the call.
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr) != SQLITE_OK)
            throw HistoryOpenError(std::string("cannot prepare a query: ") + sqlite3_errmsg(db));
    }
    // Prepared at its first use: a read of a table that has gone fails alone, as a ReadFailure.
    struct Lazy {};
    // Keeps only the pointer to the query until the first use, so sql must outlive the statement,
    // as a string literal does.
    Statement(sqlite3* db, const char* sql, Lazy)
        : m_db(db)
        , m_sql(sql)
    {
    }
    ~Statement() { finalize(); }
    // May be called more than once: the pointer is cleared, and SQLite ignores a null statement.
    // Owners call it early when a statement must be gone before something else happens, such as
    // the closing of its connection.
    void finalize()
    {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
    // A copy would hold the same sqlite3_stmt, and both destructors would finalize it.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds values in order from the first parameter, after a reset.
    template <typename... Values>
    Statement& with(Values... values)
    {
        prepareIfLazy();
        // SQLite refuses to bind to a statement that is part way through its rows, so the reset
        // comes first. It also means that a statement left unreset by an earlier use, or by a
        // failure, starts afresh here.
        sqlite3_reset(m_statement);
        // A reset keeps the old bindings, so without this a call with fewer values would silently
        // run with leftovers of the last one.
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
    // To be asked before integer() or text() reads the same column, since those may convert the
    // value and integer() gives 0 for NULL.
    bool isNull(int column) { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    std::string text(int column)
    {
        // The text is fetched before its length, because fetching it may convert the value and
        // only then is the byte count right. Taking the length from SQLite keeps text with zero
        // bytes in it whole; NULL becomes an empty string.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                     : std::string();
    }
    // Ends the statement's run. One left standing at a row keeps its read transaction open, and
    // with it an old view of the database that holds back the clearing of the write-ahead log.
    void reset() { sqlite3_reset(m_statement); }

private:
    void bindOne(int index, std::int64_t value) { sqlite3_bind_int64(m_statement, index, value); }
    void bindOne(int index, int value) { sqlite3_bind_int64(m_statement, index, value); }
    void bindOne(int index, std::nullptr_t) { sqlite3_bind_null(m_statement, index); }
    void bindOne(int index, const std::string* value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string need only live through the
        // call to with(). An empty string is bound as empty text and not as NULL, which
        // slugRecords relies on to tell a known owner from none.
        sqlite3_bind_text(m_statement, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
    }

    void prepareIfLazy();

    sqlite3_stmt* m_statement = nullptr;
    sqlite3* m_db = nullptr;     // when lazy
    const char* m_sql = nullptr; // when lazy
};

// A failed write's code, carried to the batch's end.
struct WriteFailure {
    int code;
};

// A failed read's code, carried to the read's end.
struct ReadFailure {
    int code;
};

void Statement::prepareIfLazy()
{
    // Nothing to do when it is prepared already or was never lazy. A failed preparation leaves
    // m_statement null, so the next use tries again and a table that has come back is read without
    // a new connection.
    if (m_statement || !m_db)
        return;
    if (const int code = sqlite3_prepare_v3(m_db, m_sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr);
        code != SQLITE_OK)
        throw ReadFailure{code};
}

bool Statement::next()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // Done before the throw because the reader goes back to the pool after a failure, and its next
    // user must not find a statement still running. The connection keeps its error message, which
    // readFailed then reads.
    sqlite3_reset(m_statement);
    throw ReadFailure{code};
}

void run(sqlite3* db, const std::string& sql)
{
    // The SQL may hold several statements, as the upgrade steps do. They run in order up to the
    // first that fails, and those before it stay done unless the caller has a transaction around
    // them.
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied before the message is freed. SQLite allocates it, so it has to go
        // back through sqlite3_free.
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw HistoryOpenError(text);
    }
}

std::int64_t pragmaValue(sqlite3* db, const char* name)
{
    Statement pragma(db, (std::string("PRAGMA ") + name).c_str());
    if (pragma.step() != SQLITE_ROW)
        throw HistoryOpenError(sqlite3_errmsg(db));
    return pragma.integer(0);
}

// A share from 0 to 1, or nothing when no check counted, so that a server without checks is not
// shown as 0 % up. With 95 good of 100 counted it gives 0.95.
std::optional<double> uptimeOf(std::int64_t good, std::int64_t counted)
{
    if (counted <= 0)
        return std::nullopt;
    return static_cast<double>(good) / static_cast<double>(counted);
}

sqlite3* openConnection(const std::string& path, int flags)
{
    sqlite3* db = nullptr;
    // Without SQLite's own mutex a connection may serve one thread at a time: the writer's is
    // guarded by m_writeMutex, a reader's by being leased to one caller.
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        // SQLite may hand out a connection even when opening fails, and it must still be closed.
        // The message belongs to that connection, so it is copied first.
        sqlite3_close_v2(db);
        throw HistoryOpenError(message);
    }
    // With plain result codes, comparisons such as the one with SQLITE_FULL in write hold for
    // every variant of an error.
    sqlite3_extended_result_codes(db, 0);
    return db;
}

} // namespace

// Prepared once, after the upgrade, since the queries name the columns of the newest schema. All
// use the writer's connection, so they are touched only under m_writeMutex and must be destroyed
// before that connection is closed.
struct SqliteHistory::WriteStatements {
    explicit WriteStatements(sqlite3* db)
        : findServer(db, "SELECT id FROM servers WHERE slug = ?")
        , addServer(db, "INSERT INTO servers(slug) VALUES(?)")
        // A check already kept (the same second, written again after a restart) is neither
        // replaced nor counted again.
        , findLocation(db, "SELECT id FROM locations WHERE name = ?")
        , addLocation(db, "INSERT INTO locations(name) VALUES(?)")
        , addCheck(db, "INSERT INTO checks(server, location, time, state, latency_us) VALUES(?, ?, ?, ?, ?) "
                       "ON CONFLICT(server, location, time) DO NOTHING")
        , addHour(db, "INSERT INTO hourly VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT(server, hour) "
                      "DO UPDATE SET up = up + ?3, degraded = degraded + ?4, partial = partial + ?5, "
                      "down = down + ?6, maintenance = maintenance + ?7, not_done = not_done + ?8, "
                      "latency_sum_us = latency_sum_us + ?9, latency_count = latency_count + ?10")
        , addDay(db, "INSERT INTO daily VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT(server, day) "
                     "DO UPDATE SET up = up + ?3, degraded = degraded + ?4, partial = partial + ?5, "
                     "down = down + ?6, maintenance = maintenance + ?7, not_done = not_done + ?8, "
                     "down_seconds = down_seconds + ?9, incidents = incidents + ?10")
        , openIncident(db, "SELECT id, state FROM incidents WHERE server = ? AND end IS NULL ORDER BY start DESC LIMIT 1")
        , startIncident(db, "INSERT INTO incidents(server, start, end, state, reason) VALUES(?, ?, NULL, ?, ?)")
        , worsenIncident(db, "UPDATE incidents SET state = ? WHERE id = ?")
        , endIncident(db, "UPDATE incidents SET end = ? WHERE id = ?")
        , allServers(db, "SELECT id FROM servers")
        , rememberOwner(db, "INSERT INTO servers(slug, owner_name, owner_group, owner_host) VALUES(?1, ?2, ?3, ?4) "
                            "ON CONFLICT(slug) DO UPDATE SET owner_name = ?2, owner_group = ?3, owner_host = ?4")
        , pruneChecks(db, "DELETE FROM checks WHERE server = ? AND time < ?")
        , pruneHours(db, "DELETE FROM hourly WHERE server = ? AND hour < ?")
        , pruneDays(db, "DELETE FROM daily WHERE server = ? AND day < ?")
        , pruneIncidents(db, "DELETE FROM incidents WHERE server = ? AND end IS NOT NULL AND end < ?")
    {
    }

    Statement findServer, addServer, findLocation, addLocation, addCheck, addHour, addDay, openIncident, startIncident, worsenIncident,
        endIncident, allServers, rememberOwner, pruneChecks, pruneHours, pruneDays, pruneIncidents;
};

// A read-only connection with its statements; one reading thread uses it at a time.
struct SqliteHistory::Reader {
    // Takes over the connection and closes it in the destructor. Every statement is lazy, so
    // building a Reader touches no table, and one damaged table spoils only the reads that need
    // it.
    explicit Reader(sqlite3* connection)
        : db(connection)
        , findServer(db, "SELECT id FROM servers WHERE slug = ?", Statement::Lazy{})
        , hourSums(db, "SELECT total(up), total(degraded), total(partial), total(down) FROM hourly "
                       "WHERE server = ? AND hour >= ?", Statement::Lazy{})
        , daySums(db, "SELECT day, up, degraded, partial, down, down_seconds, incidents FROM daily "
                      "WHERE server = ? AND day > ? ORDER BY day", Statement::Lazy{})
        , rawResponses(db, "SELECT time, latency_us FROM checks WHERE server = ? AND time >= ? "
                           "AND latency_us IS NOT NULL ORDER BY time", Statement::Lazy{})
        , hourlyResponses(db, "SELECT hour, latency_sum_us, latency_count FROM hourly WHERE server = ? "
                              "AND hour >= ? AND latency_count > 0 ORDER BY hour", Statement::Lazy{})
        , newestCheck(db, "SELECT MAX(time) FROM checks WHERE server = ?", Statement::Lazy{})
        , newestIncidents(db, "SELECT start, end, state, reason FROM incidents WHERE server = ? "
                              "ORDER BY start DESC LIMIT ?", Statement::Lazy{})
        , owners(db, "SELECT slug, owner_name, owner_group, owner_host FROM servers", Statement::Lazy{})
    {
    }
    ~Reader()
    {
        // The members would finalize their statements only after this body has run, which is after
        // the connection is closed, so it is done here by hand. A statement added to the struct
        // belongs in this list too.
        for (Statement* statement : {&findServer, &hourSums, &daySums, &rawResponses, &hourlyResponses, &newestCheck,
                                     &newestIncidents, &owners})
            statement->finalize();
        sqlite3_close_v2(db);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The server's id; 0 when it has no history.
    std::int64_t serverId(const std::string& slug)
    {
        const bool found = findServer.with(&slug).next();
        // SQLite numbers rows of such a table from 1 when it picks the id itself, which leaves 0
        // free to mean "none".
        const std::int64_t id = found ? findServer.integer(0) : 0;
        findServer.reset();
        return id;
    }

    sqlite3* db;
    Statement findServer, hourSums, daySums, rawResponses, hourlyResponses, newestCheck, newestIncidents, owners;
};

// The order of the steps matters: the lock is taken before the file is examined, the file is known
// to be ours before anything is written to it, and the statements come last. The destructor does
// not run when a constructor throws, hence the explicit closeAll on failure.
SqliteHistory::SqliteHistory(const std::string& path, HistoryRetention retention, std::string location,
                             std::optional<int> maxPages)
    : m_path(path)
    , m_retention(retention)
    , m_location(std::move(location))
{
    try {
        m_db = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // Until the file is known to be ours, closing it must not write another program's
        // write-ahead log into it.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        takeLock();
        // The writer waits for other programs' locks, but not for ever: a batch that cannot be
        // written is kept and tried again.
        sqlite3_busy_timeout(m_db, 5000);
        adoptOrRefuse();
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        // The mode is stored in the file, so it is set only once the file is accepted. With a
        // write-ahead log, readers go on seeing the last committed state while a batch is being
        // written.
        run(m_db, "PRAGMA journal_mode = WAL");
        // In WAL mode this spares a sync at each commit. A power cut may lose the newest batches
        // but does not damage the database.
        run(m_db, "PRAGMA synchronous = NORMAL");
        m_statements = std::make_unique<WriteStatements>(m_db);
    } catch (const HistoryOpenError& error) {
        closeAll();
        throw HistoryOpenError(path + ": " + error.what());
    }
    // Outside the try block, because it throws no HistoryOpenError: a limit that SQLite does not
    // accept leaves the history open without it.
    setMaxPages(maxPages);
}

SqliteHistory::~SqliteHistory() { closeAll(); }

void SqliteHistory::closeAll()
{
    // Only idle readers are in this list, so no read may be under way when the history is closed.
    // Statements go before the connection they were prepared on.
    m_idleReaders.clear();
    m_statements.reset();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    // Only after every connection is closed: closing any descriptor of the file would drop the
    // locks that SQLite holds on it.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
}

void SqliteHistory::takeLock()
{
    // The file is opened without O_CREAT, so the SQLite connection that creates it must be opened
    // first. O_CLOEXEC matters because a child process that inherited the descriptor would keep
    // the lock alive after this process has ended.
    m_lockFd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (m_lockFd < 0)
        throw HistoryOpenError(std::string("cannot open the file: ") + std::strerror(errno));
    // flock, apart from SQLite's own fcntl locks; the kernel lets it go when the process ends,
    // however it ends.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        // LOCK_NB makes flock fail at once instead of waiting, and this error alone means that
        // somebody else holds the lock.
        if (errno == EWOULDBLOCK)
            throw HistoryOpenError("another quellary-status uses this database (one at a time only)");
        throw HistoryOpenError(std::string("cannot lock the file: ") + std::strerror(errno));
    }
}

// Decides from the two numbers in the header first. The names of the tables count only when both
// are 0, which is so for a new file and for one made before marking; there any unknown name means
// refusal. Then the file is checked for damage and brought to the newest version.
void SqliteHistory::adoptOrRefuse()
{
    // Read only, until the database is known to be ours: a refused file is left as it was.
    std::vector<std::string> foreign;
    {
        run(m_db, "SELECT 1 FROM sqlite_schema LIMIT 1"); // a file that is no database says so here
        // Indexes are listed beside tables, which is why kOurTables names one. SQLite's own
        // entries, such as the automatic indexes behind UNIQUE columns, are left out or they would
        // look foreign.
        Statement tables(m_db, "SELECT name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
        for (int code; (code = tables.step()) != SQLITE_DONE;) {
            if (code != SQLITE_ROW)
                throw HistoryOpenError(sqlite3_errmsg(m_db));
            const std::string name = tables.text(0);
            if (!kOurTables.count(name))
                foreign.push_back(name);
        }
    }
    const auto applicationId = static_cast<std::int32_t>(pragmaValue(m_db, "application_id"));
    const std::int64_t userVersion = pragmaValue(m_db, "user_version");
    const std::string leftAlone = "; it was left as it is";
    int version = 0;
    if (applicationId == kApplicationId) {
        if (userVersion > kSchemaVersion)
            throw HistoryOpenError("made by a newer quellary-status (history version " + std::to_string(userVersion) +
                                   ", this one knows up to " + std::to_string(kSchemaVersion) + ")" + leftAlone);
        // A marked file whose version is 0 is treated as the first version.
        version = static_cast<int>(std::max<std::int64_t>(userVersion, 1));
    } else if (applicationId != 0) {
        throw HistoryOpenError("not a quellary-status history database (application id " +
                               std::to_string(applicationId) + ")" + leftAlone);
    } else if (userVersion != 0) {
        throw HistoryOpenError("not a quellary-status history database (user_version " + std::to_string(userVersion) +
                               ")" + leftAlone);
    } else if (!foreign.empty()) {
        std::string names;
        for (const std::string& name : foreign)
            names += (names.empty() ? "" : ", ") + name;
        throw HistoryOpenError("not a quellary-status history database (it holds " + names + ")" + leftAlone);
    } else {
        version = 1; // empty, or made before databases were marked
    }

    // A damaged file says so now, not at some later write.
    Statement check(m_db, "PRAGMA quick_check");
    if (check.step() != SQLITE_ROW)
        throw HistoryOpenError(sqlite3_errmsg(m_db));
    const std::string verdict = check.text(0);
    // Only the first row was read, so the check is still running. It is ended here so that no open
    // read of this connection stands in the way when the upgrade drops and renames tables.
    check.finalize();
    if (verdict != "ok")
        throw HistoryOpenError("the database is damaged (" + verdict + ")");

    // Both must match: an unmarked file goes on to the transaction below even if it has nothing
    // else to gain, because that is where it is marked.
    if (version == kSchemaVersion && applicationId == kApplicationId)
        return;
    // Every step and the marks in one transaction: an upgrade cut short leaves the old version.
    run(m_db, "PRAGMA page_size = 4096");
    run(m_db, "BEGIN IMMEDIATE");
    try {
        // An empty file gets its tables here. For an unmarked file that has them already, IF NOT
        // EXISTS makes this do nothing, and both then go through the same steps.
        if (version == 1)
            run(m_db, kFirstSchema);
        // Step n sits at index n - 1. A file of version 3 runs only index 2, which leads to
        // version 4; one of version 1 runs indexes 0, 1 and 2.
        for (int step = version; step < kSchemaVersion; ++step)
            run(m_db, kUpgrades[static_cast<std::size_t>(step - 1)]);
        // Comes after the steps because the last of them creates the table. The moved checks
        // already carry location 1, so the name must get exactly that id; a new database gets the
        // same row, making its own location number 1.
        if (version < kLocationsVersion) {
            Statement name(m_db, "INSERT INTO locations(id, name) VALUES(1, ?)");
            if (name.with(&m_location).step() != SQLITE_DONE)
                throw HistoryOpenError(sqlite3_errmsg(m_db));
        }
        // Both marks live in the file's header and are part of the transaction, so a rollback
        // takes them back together with the tables.
        run(m_db, "PRAGMA application_id = " + std::to_string(kApplicationId));
        run(m_db, "PRAGMA user_version = " + std::to_string(kSchemaVersion));
        run(m_db, "COMMIT");
    } catch (const HistoryOpenError&) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Hands out the most recently returned reader or opens a new one, so the pool grows to as many
// connections as there were reads at the same time. The mutex is held only for the pool, not while
// opening. An empty Lease means that opening failed, which is logged here, and callers answer with
// nullopt.
SqliteHistory::Lease SqliteHistory::takeReader()
{
    {
        const std::lock_guard lock(m_readersMutex);
        if (!m_idleReaders.empty()) {
            std::unique_ptr<Reader> reader = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            return Lease(*this, std::move(reader));
        }
    }
    try {
        sqlite3* db = openConnection(m_path, SQLITE_OPEN_READONLY);
        // A reader in WAL mode never waits for the writer; this only covers the moments of
        // another connection's recovery or checkpoint.
        sqlite3_busy_timeout(db, 100);
        try {
            return Lease(*this, std::make_unique<Reader>(db));
        } catch (...) {
            sqlite3_close_v2(db);
            throw;
        }
    } catch (const HistoryOpenError& error) {
        logFailure(std::string("history: cannot open the database to read it: ") + error.what());
        return Lease(*this, nullptr);
    }
}

void SqliteHistory::giveBack(std::unique_ptr<Reader> reader)
{
    const std::lock_guard lock(m_readersMutex);
    m_idleReaders.push_back(std::move(reader));
}

void SqliteHistory::setRetention(HistoryRetention retention)
{
    const std::lock_guard lock(m_writeMutex);
    m_retention = retention;
}

void SqliteHistory::setMaxPages(std::optional<int> maxPages)
{
    const std::lock_guard lock(m_writeMutex);
    // Once the file reaches the limit, writes fail with SQLITE_FULL, which write reports as
    // diskFull. SQLite does not set the limit below the size the file already has. Without a value
    // the large number here is used.
    const std::string sql = "PRAGMA max_page_count = " + std::to_string(maxPages.value_or(1073741823));
    sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
}

void SqliteHistory::setLog(std::function<void(const std::string&)> log)
{
    const std::lock_guard lock(m_logMutex);
    m_log = std::move(log);
}

void SqliteHistory::logFailure(const std::string& message)
{
    const std::lock_guard lock(m_logMutex);
    // The function is called with m_logMutex held, so it must not call setLog or anything here
    // that logs.
    if (m_log)
        m_log(message);
}

void SqliteHistory::readFailed(Reader& reader, const std::string& what)
{
    // Said once a minute at most: a broken table fails every read of every page.
    std::string message = "history: cannot read " + what + ": " + sqlite3_errmsg(reader.db);
    {
        const std::lock_guard lock(m_logMutex);
        // Failures that are not due are only counted. If one is logged and four more follow within
        // the interval, the next one logged ends with "(and 4 more failed reads since the last
        // said)".
        if (!m_readFailureLog.due()) {
            ++m_readFailuresUnsaid;
            return;
        }
        if (m_readFailuresUnsaid > 0)
            message += " (and " + std::to_string(m_readFailuresUnsaid) + " more failed reads since the last said)";
        m_readFailuresUnsaid = 0;
    }
    // logFailure locks the same mutex, so the block above has to release it first.
    logFailure(message);
}

// Finds the location or adds it, within the caller's transaction: if the batch is rolled back, the
// new row goes too. An empty name stands for this instance's own location. The caller holds
// m_writeMutex, which also keeps the last inserted row id ours.
std::int64_t SqliteHistory::writtenLocationId(const std::string& name)
{
    WriteStatements& s = *m_statements;
    const std::string& location = name.empty() ? m_location : name;
    const int found = s.findLocation.with(&location).step();
    if (found == SQLITE_ROW) {
        const std::int64_t id = s.findLocation.integer(0);
        s.findLocation.reset();
        return id;
    }
    s.findLocation.reset();
    // "No row" and "failed" have to be told apart: only SQLITE_DONE means that the name is new,
    // and any other code ends the batch.
    if (found != SQLITE_DONE)
        throw WriteFailure{found};
    if (const int code = s.addLocation.with(&location).step(); code != SQLITE_DONE)
        throw WriteFailure{code};
    return sqlite3_last_insert_rowid(m_db);
}

// Works like writtenLocationId, for the slug. A server thus gets its row with its first check,
// unless rememberSlugs has made one before.
std::int64_t SqliteHistory::writtenServerId(const std::string& slug)
{
    WriteStatements& s = *m_statements;
    const int found = s.findServer.with(&slug).step();
    if (found == SQLITE_ROW) {
        const std::int64_t id = s.findServer.integer(0);
        s.findServer.reset();
        return id;
    }
    s.findServer.reset();
    if (found != SQLITE_DONE)
        throw WriteFailure{found};
    if (const int code = s.addServer.with(&slug).step(); code != SQLITE_DONE)
        throw WriteFailure{code};
    return sqlite3_last_insert_rowid(m_db);
}

// Stores the batch whole or not at all. After a failure nothing of it is in the tables, so the
// same checks can be passed again without being counted twice.
WriteOutcome SqliteHistory::write(const std::vector<StoredCheck>& checks)
{
    const std::lock_guard lock(m_writeMutex);
    WriteStatements& s = *m_statements;
    const auto must = [](int code, int wanted) {
        if (code != wanted)
            throw WriteFailure{code};
    };
    try {
        // IMMEDIATE takes the write lock now, so any wait for another program happens before the
        // work starts and not in the middle of the batch.
        must(sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        for (const StoredCheck& check : checks) {
            // The check keeps its own state; uptime, days and incidents follow the verdict.
            const ServerState counted = countedState(check);
            const int column = sumColumn(counted);
            // A state that has no column, with stored code 0 for instance, gives -1. Such a check
            // is dropped entirely, before it could create a server or index the counts out of
            // range.
            if (sumColumn(check.state) < 0 || column < 0)
                continue;
            const std::int64_t server = writtenServerId(check.slug);
            const std::int64_t location = writtenLocationId(check.location);
            const bool hasLatency = check.latencySeconds.has_value() && std::isfinite(*check.latencySeconds);
            // Rounded to whole microseconds: 0.0123456 s becomes 12346. Without a usable latency
            // the check stores NULL, while the hour gets 0 for both sum and count, so the average
            // is not pulled down.
            const std::int64_t latencyUs = hasLatency ? std::llround(check.latencySeconds.value_or(0) * 1e6) : 0;
            if (hasLatency)
                must(s.addCheck.with(server, location, check.time, storedState(check.state), latencyUs).step(),
                     SQLITE_DONE);
            else
                must(s.addCheck.with(server, location, check.time, storedState(check.state), nullptr).step(),
                     SQLITE_DONE);
            // Must directly follow the insert, since it tells of the latest write only. The key
            // includes the location, so checks of one server in the same second from two locations
            // are two checks and both count.
            if (sqlite3_changes(m_db) == 0)
                continue; // kept and counted already

            // Incidents: opened by a failure, made worse by a worse one, ended by a success.
            std::int64_t startedIncidents = 0;
            std::optional<std::int64_t> openId;
            ServerState openState = ServerState::Unknown;
            const int open = s.openIncident.with(server).step();
            if (open == SQLITE_ROW) {
                openId = s.openIncident.integer(0);
                openState = stateOfStored(static_cast<int>(s.openIncident.integer(1)));
            }
            // The id and state are copied out before this reset, after which the row can no longer
            // be read.
            s.openIncident.reset();
            if (open != SQLITE_ROW && open != SQLITE_DONE)
                throw WriteFailure{open};
            // At most one incident is opened per server, as a further failure finds openId set.
            // The incident keeps the reason of the check that opened it, even if its state is made
            // worse later. A state that is neither failure nor success leaves an open incident as
            // it is.
            if (isFailure(counted) && !openId) {
                must(s.startIncident.with(server, check.time, storedState(counted), &check.reason).step(),
                     SQLITE_DONE);
                startedIncidents = 1;
            } else if (counted == ServerState::Down && openId && openState != ServerState::Down) {
                must(s.worsenIncident.with(storedState(counted), *openId).step(), SQLITE_DONE);
            } else if (isSuccess(counted) && openId) {
                must(s.endIncident.with(check.time, *openId).step(), SQLITE_DONE);
            }

            std::array<std::int64_t, 6> counts{};
            // Exactly one of the six is 1. For a check counted as down, with stored code 4, the
            // column is 3, so counts[3] lands in the sixth parameter, which is added to "down".
            counts[static_cast<std::size_t>(column)] = 1;
            // The first check of an hour inserts the row and later ones add to it. A check at time
            // 7250 belongs to hour 2. Days use the check's localDay instead, so hours and days
            // need not begin together.
            must(s.addHour
                     .with(server, check.time / 3600, counts[0], counts[1], counts[2], counts[3], counts[4], counts[5],
                           latencyUs, static_cast<std::int64_t>(hasLatency ? 1 : 0))
                     .step(),
                 SQLITE_DONE);
            // Each failed check adds the whole span it stands for, so a day's down time is a sum
            // of spans and not the distance between an incident's start and end.
            const std::int64_t downSeconds = isFailure(counted) ? check.spanSeconds : 0;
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
        // The code and message are taken before the resets and the rollback below, which may
        // replace them on the connection.
        outcome.diskFull = failure.code == SQLITE_FULL || sqlite3_errcode(m_db) == SQLITE_FULL;
        outcome.error = sqlite3_errmsg(m_db);
        // A write still under way would get in the way of the rollback, and a failed statement
        // would otherwise stay active until its next use.
        for (Statement* statement : {&s.findServer, &s.addCheck, &s.addHour, &s.addDay, &s.startIncident,
                                     &s.worsenIncident, &s.endIncident, &s.addServer, &s.findLocation,
                                     &s.addLocation})
            statement->reset();
        // On some errors, a full disk among them, SQLite may roll back by itself, and a failed
        // BEGIN opens nothing. Autocommit is off only while a transaction is still open.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return outcome;
    }
}

// Gives nullopt only when reading fails. An unknown slug gives a full summary with no uptimes and
// 90 blank days, so callers can tell "no history yet" from "cannot read".
std::optional<HistorySummary> SqliteHistory::summary(const std::string& slug, std::int64_t now, std::int64_t today)
{
    Lease r = takeReader();
    if (!r)
        return std::nullopt;
    HistorySummary summary;
    std::map<std::int64_t, DaySummary> byDay;
    try {
        const std::int64_t server = r->serverId(slug);
        if (server != 0) {
            // 24 h from the hourly sums: the hour under way and the 23 before it.
            if (r->hourSums.with(server, now / 3600 - 23).next()) {
                const std::int64_t good = r->hourSums.integer(0) + r->hourSums.integer(1);
                // Up and degraded are good; partial and down only add to the count. Maintenance
                // and checks not done are in neither, so they do not change the uptime.
                summary.uptime[0] = uptimeOf(good, good + r->hourSums.integer(2) + r->hourSums.integer(3));
            }
            r->hourSums.reset();
            // 7, 30 and 90 days from the daily sums, today included.
            std::array<std::int64_t, 3> good{}, counted{};
            constexpr std::array<std::int64_t, 3> kDays{7, 30, 90};
            // The comparison in the query is strict, so today - 90 itself is left out and 90 days
            // remain, today among them.
            r->daySums.with(server, today - 90);
            while (r->daySums.next()) {
                const std::int64_t day = r->daySums.integer(0);
                const std::int64_t up = r->daySums.integer(1) + r->daySums.integer(2);
                const std::int64_t all = up + r->daySums.integer(3) + r->daySums.integer(4);
                // One pass fills all three windows: a day 10 days ago counts for 30 and 90 but not
                // for 7. The sums are of checks and not averages of daily uptimes, so a day with
                // few checks weighs little.
                for (std::size_t i = 0; i < kDays.size(); ++i)
                    if (day > today - kDays[i]) {
                        good[i] += up;
                        counted[i] += all;
                    }
                DaySummary& summaryDay = byDay[day];
                summaryDay.uptime = uptimeOf(up, all);
                summaryDay.downSeconds = static_cast<std::int32_t>(r->daySums.integer(5));
                summaryDay.incidents = static_cast<std::int32_t>(r->daySums.integer(6));
            }
            r->daySums.reset();
            for (std::size_t i = 0; i < kDays.size(); ++i)
                summary.uptime[i + 1] = uptimeOf(good[i], counted[i]);
        }
    } catch (const ReadFailure&) {
        readFailed(*r, "the uptime of " + slug);
        return std::nullopt;
    }
    summary.days.reserve(90);
    // Walks the calendar instead of the rows, so there is one entry per day from oldest to newest,
    // even for days without checks.
    for (std::int64_t day = today - 89; day <= today; ++day) {
        const auto found = byDay.find(day);
        DaySummary summaryDay = found != byDay.end() ? found->second : DaySummary{};
        summaryDay.day = static_cast<std::int32_t>(day);
        summary.days.push_back(summaryDay);
    }
    return summary;
}

std::optional<std::vector<ResponsePoint>> SqliteHistory::responses(const std::string& slug, std::int64_t from,
                                                                   bool hourly)
{
    Lease r = takeReader();
    if (!r)
        return std::nullopt;
    std::vector<ResponsePoint> points;
    try {
        const std::int64_t server = r->serverId(slug);
        if (server == 0)
            return points;
        if (hourly) {
            // Dividing rounds down to the hour that holds from, so the first point may lie a
            // little before it.
            r->hourlyResponses.with(server, from / 3600);
            // The query leaves out hours with a count of 0, so the division is defined. Three
            // latencies with a sum of 450000 microseconds give 0.15 s. For hour 277 the point
            // stands at 999000, its middle.
            while (r->hourlyResponses.next())
                points.push_back({r->hourlyResponses.integer(0) * 3600 + 1800,
                                  static_cast<double>(r->hourlyResponses.integer(1)) /
                                      static_cast<double>(r->hourlyResponses.integer(2)) / 1e6});
            r->hourlyResponses.reset();
            // An hour is drawn at its middle; the hour under way no later than its newest check, or
            // a chart ending now would leave it out.
            if (r->newestCheck.with(server).next() && !points.empty() && !r->newestCheck.isNull(0))
                points.back().time = std::min(points.back().time, r->newestCheck.integer(0));
            r->newestCheck.reset();
        } else {
            r->rawResponses.with(server, from);
            while (r->rawResponses.next())
                points.push_back({r->rawResponses.integer(0), static_cast<double>(r->rawResponses.integer(1)) / 1e6});
            r->rawResponses.reset();
        }
    } catch (const ReadFailure&) {
        readFailed(*r, "the response times of " + slug);
        return std::nullopt;
    }
    return points;
}

// Newest first, at most limit of them. An unknown slug gives an empty list, a failed read nullopt.
std::optional<std::vector<Incident>> SqliteHistory::incidents(const std::string& slug, int limit)
{
    Lease r = takeReader();
    if (!r)
        return std::nullopt;
    std::vector<Incident> found;
    try {
        const std::int64_t server = r->serverId(slug);
        if (server == 0)
            return found;
        r->newestIncidents.with(server, limit);
        while (r->newestIncidents.next()) {
            Incident incident;
            incident.start = r->newestIncidents.integer(0);
            // NULL marks an incident that is still open, and end then stays unset instead of
            // becoming time 0.
            if (!r->newestIncidents.isNull(1))
                incident.end = r->newestIncidents.integer(1);
            incident.state = stateOfStored(static_cast<int>(r->newestIncidents.integer(2)));
            incident.reason = r->newestIncidents.text(3);
            found.push_back(std::move(incident));
        }
        r->newestIncidents.reset();
    } catch (const ReadFailure&) {
        readFailed(*r, "the incidents of " + slug);
        return std::nullopt;
    }
    return found;
}

std::optional<std::vector<SlugRecord>> SqliteHistory::slugRecords()
{
    Lease r = takeReader();
    if (!r)
        return std::nullopt;
    std::vector<SlugRecord> records;
    try {
        r->owners.with();
        while (r->owners.next()) {
            SlugRecord record;
            record.slug = r->owners.text(0);
            // The name alone decides, as rememberSlugs writes the three owner columns together.
            if (!r->owners.isNull(1))
                record.owner = SlugOwner{r->owners.text(1), r->owners.text(2), r->owners.text(3)};
            records.push_back(std::move(record));
        }
        r->owners.reset();
    } catch (const ReadFailure&) {
        readFailed(*r, "whose the slugs are");
        return std::nullopt;
    }
    return records;
}

// All owners are stored or none. On a slug that exists, only the owner columns change: the row
// keeps its id, and with it the history that the other tables keep under that id. A slug that is
// new gets a row even before its first check.
bool SqliteHistory::rememberSlugs(const std::vector<SlugRecord>& records)
{
    const std::lock_guard lock(m_writeMutex);
    WriteStatements& s = *m_statements;
    try {
        if (const int code = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); code != SQLITE_OK)
            throw WriteFailure{code};
        for (const SlugRecord& record : records) {
            // Passing a record without an owner does not erase an owner stored earlier.
            if (!record.owner)
                continue;
            const SlugOwner& owner = *record.owner;
            if (const int code = s.rememberOwner.with(&record.slug, &owner.name, &owner.group, &owner.host).step();
                code != SQLITE_DONE)
                throw WriteFailure{code};
        }
        if (const int code = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); code != SQLITE_OK)
            throw WriteFailure{code};
        return true;
    } catch (const WriteFailure&) {
        logFailure(std::string("history: cannot remember whose the slugs are: ") + sqlite3_errmsg(m_db));
        s.rememberOwner.reset();
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
}

void SqliteHistory::prune(std::int64_t now, std::int64_t today)
{
    const std::lock_guard lock(m_writeMutex);
    WriteStatements& s = *m_statements;
    // The ids are collected first, so that no read of the servers table is still open when the
    // deletions begin.
    std::vector<std::int64_t> servers;
    s.allServers.with();
    while (s.allServers.step() == SQLITE_ROW)
        servers.push_back(s.allServers.integer(0));
    s.allServers.reset();
    const std::int64_t rawFrom = now - m_retention.raw.count();
    // Rounding down keeps the hour in which the limit falls. With now at 1000000 and 360000
    // seconds to keep, the limit is 640000 and lies in hour 177, so hours before 177 go.
    const std::int64_t hourFrom = (now - m_retention.hourly.count()) / 3600;
    const std::int64_t dayFrom = today - m_retention.daily.count() / 86400;
    // One server per transaction, so that writes wait little.
    for (const std::int64_t server : servers) {
        // If the write lock is not to be had, the remaining servers wait for the next call, while
        // those already committed stay pruned.
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return;
        s.pruneChecks.with(server, rawFrom).step();
        s.pruneHours.with(server, hourFrom).step();
        s.pruneDays.with(server, dayFrom).step();
        // Incidents are kept as long as the daily sums, measured from their end. One that is still
        // open is not deleted, however long ago it began, so a later success can still end it.
        s.pruneIncidents.with(server, now - m_retention.daily.count()).step();
        for (Statement* statement : {&s.pruneChecks, &s.pruneHours, &s.pruneDays, &s.pruneIncidents})
            statement->reset();
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

} // namespace quellary::status
