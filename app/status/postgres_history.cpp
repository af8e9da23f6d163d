/*
 * Keeps the results of the checks in PostgreSQL and reads them back as uptimes, charts and
 * incidents. write() stores a batch in one transaction: the raw checks, the newest per server and
 * location, the incidents, and the hourly and daily sums. The read methods hand a lambda to
 * reading(), which lends it a pooled connection and gives nothing when the read fails.
 * m_writeMutex guards the writer connection with its caches, m_readersMutex the idle readers,
 * m_holderMutex the lock on the location. The constructor sets up the schema that the queries rely
 * on.
 */
#include "app/status/postgres_history.h"

#include "app/status/database_address.h"
#include "app/status/postgres_schema.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <tuple>

namespace quellary::status {

namespace {

// The number a state is stored under. The tables keep it for good, so a state's code must not
// change once history has been written with it.
int storedState(ServerState state) { return stateFacts(state).storedCode; }
// Which column of the sums a state counts in, in the order up, degraded, partial, down,
// maintenance, not_done; -1 for none.
int sumColumn(ServerState state) { return stateFacts(state).storedCode - 1; }

// A read that failed, carried to the read's end.
struct ReadFailure {
    std::string error;
};

// A write that failed, carried to the batch's end.
struct WriteFailure {
    // The whole result is carried, not just its message, because write() also needs the SQLSTATE
    // to tell a full disk from other failures.
    PostgresResult result;
};

// Passes a good result through and throws otherwise. Inside write() this matters for more than the
// error: run() connects anew after a lost connection, so going on after a failed statement could
// run the rest of the batch outside its transaction.
PostgresResult must(PostgresResult result)
{
    if (!result.ok())
        throw WriteFailure{result};
    return result;
}

// The readers' counterpart of must(): reading() catches what is thrown here, logs it and returns
// nothing, so the lambdas need no error handling of their own.
PostgresResult mustRead(PostgresResult result)
{
    if (!result.ok())
        throw ReadFailure{result.error()};
    return result;
}

// The share of good checks, 3 of 4 giving 0.75. Without counted checks there is no ratio, which is
// not the same as 0 and also avoids dividing by zero.
std::optional<double> uptimeOf(std::int64_t good, std::int64_t counted)
{
    if (counted <= 0)
        return std::nullopt;
    return static_cast<double>(good) / static_cast<double>(counted);
}

std::string number(std::int64_t value) { return std::to_string(value); }

// After a failed connect, readers fail at once for this long rather than each wait for it.
constexpr std::chrono::seconds kReaderRetryAfter{2};

// The checks of a batch, one per server, location and second, in the batch's order.
struct BatchCheck {
    std::int64_t server;
    std::int64_t location;
    // Points into the vector given to write(), so it holds for the length of that call.
    const StoredCheck* check;
};

// An incident as the batch leaves it: one already kept (id), or one the batch opened.
struct IncidentChange {
    // Empty for an incident the batch opened. This decides at the end whether the incident becomes
    // a new row or an update of an old one.
    std::optional<std::int64_t> id;
    std::int64_t server = 0;
    std::int64_t location = 0;
    std::int64_t start = 0;
    std::optional<std::int64_t> end;
    // The stored code of the worst state so far, not a ServerState.
    int state = 0;
    std::string reason;
    // Set when the batch opens, worsens or ends the incident. The open incidents that were merely
    // read stay false and are not written back.
    bool changed = false;
};

} // namespace

const int PostgresHistory::kSchemaVersion = postgresSchemaVersion();

PostgresHistory::PostgresHistory(const std::string& address, HistoryRetention retention, std::string location)
    : m_address(address)
    , m_shownAddress(databaseForPeople(address))
    , m_location(std::move(location))
    , m_writer(address)
    , m_retention(retention)
{
    // Without a first connection the object is not made, so a wrong address shows at the start and
    // not at the first check. The password is taken out of the message, as libpq's words may
    // repeat parts of the address.
    if (!m_writer.connect())
        throw HistoryOpenError(m_shownAddress + ": " + withoutPassword(address, m_writer.error()));
    try {
        // Caught again below to put the shown address in front of the schema's own message; the
        // type of the exception stays the same for the caller.
        setUpPostgresSchema(m_writer);
    } catch (const HistoryOpenError& error) {
        throw HistoryOpenError(m_shownAddress + ": " + withoutPassword(address, error.what()));
    }
}

PostgresHistory::~PostgresHistory() = default;

void PostgresHistory::setRetention(HistoryRetention retention)
{
    // prune() reads the retention under the same mutex, so a change waits for a running write or
    // prune and never lands in the middle of one.
    const std::lock_guard lock(m_writeMutex);
    m_retention = retention;
}

void PostgresHistory::setLog(std::function<void(const std::string&)> log)
{
    const std::lock_guard lock(m_logMutex);
    m_log = std::move(log);
}

void PostgresHistory::logFailure(const std::string& message)
{
    // The callback runs while the mutex is held, so setLog() cannot swap it during a message. A
    // callback that takes long holds up the other failures waiting to be logged.
    const std::lock_guard lock(m_logMutex);
    if (m_log)
        m_log(message);
}

void PostgresHistory::readFailed(const std::string& what, const std::string& error)
{
    // Said once a minute at most: an unreachable server fails every read of every page.
    std::string message = "history: cannot read " + what + ": " + error;
    {
        const std::lock_guard lock(m_logMutex);
        if (!m_readFailureLog.due()) {
            // A failure that is not said is still counted, and the next message that is said
            // carries the number. After 1 said and 5 unsaid failures, the next one ends with "5
            // more failed reads".
            ++m_readFailuresUnsaid;
            return;
        }
        if (m_readFailuresUnsaid > 0)
            message += " (and " + std::to_string(m_readFailuresUnsaid) + " more failed reads since the last said)";
        m_readFailuresUnsaid = 0;
    }
    // Called after the block above has let go of m_logMutex, because logFailure() locks it itself.
    logFailure(message);
}

// Lends an idle reader or makes a new one. The result is empty when no connection can be had;
// reading() tests for that before it uses the reader.
PostgresHistory::Lease PostgresHistory::takeReader()
{
    std::unique_ptr<PostgresConnection> reader;
    {
        const std::lock_guard lock(m_readersMutex);
        if (!m_idleReaders.empty()) {
            // Taken from the back, where the last one was put, so a few recently used connections
            // do most of the work.
            reader = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
        } else if (std::chrono::steady_clock::now() - m_readerConnectFailed < kReaderRetryAfter) {
            return Lease(*this, nullptr);
        }
    }
    if (!reader)
        reader = std::make_unique<PostgresConnection>(m_address);
    // Done outside the mutex: connecting may take seconds, and other threads can still take and
    // give back readers meanwhile. For a reader that is still connected it returns at once.
    if (!reader->connect()) {
        const std::lock_guard lock(m_readersMutex);
        m_readerConnectFailed = std::chrono::steady_clock::now();
        m_idleReaders.push_back(std::move(reader)); // its error says why, once asked
        return Lease(*this, nullptr);
    }
    return Lease(*this, std::move(reader));
}

// The connection stays open for the next read. A broken one may come back too, since takeReader()
// calls connect() before it lends a reader again.
void PostgresHistory::giveBack(std::unique_ptr<PostgresConnection> reader)
{
    const std::lock_guard lock(m_readersMutex);
    m_idleReaders.push_back(std::move(reader));
}

// The frame around the read methods: borrows a connection, runs read on it and turns both a failed
// connect and a ReadFailure into an empty result with a log message. what completes the sentence
// "cannot read ..." in that message. The return type is the lambda's own, so the lambda must
// return an optional.
template <typename Read>
auto PostgresHistory::reading(const std::string& what, Read read) -> decltype(read(std::declval<PostgresConnection&>()))
{
    Lease reader = takeReader();
    if (!reader) {
        std::string error = "cannot connect";
        {
            const std::lock_guard lock(m_readersMutex);
            // takeReader() puts a reader that could not connect at the back of the idle ones, so
            // that is where its error is looked for; without one, the general words above stand.
            if (!m_idleReaders.empty() && !m_idleReaders.back()->error().empty())
                error = m_idleReaders.back()->error();
        }
        readFailed(what, withoutPassword(m_address, error));
        return std::nullopt;
    }
    try {
        // The lambda must copy what it needs out of the connection, as the reader is lent for the
        // length of this call.
        return read(*reader);
    } catch (const ReadFailure& failure) {
        readFailed(what, failure.error);
        return std::nullopt;
    }
}

// Fills fresh with the ids of those names that neither map knows yet, adding rows for new names.
// It runs inside write()'s transaction and hands a failed result back through failure. table and
// column become part of the SQL text, since names of tables cannot be parameters; they must be
// constants of the code, never input.
bool PostgresHistory::idsOf(const char* table, const char* column, const std::vector<std::string>& names,
                            std::map<std::string, std::int64_t>& known, std::map<std::string, std::int64_t>& fresh,
                            PostgresResult& failure)
{
    std::vector<std::string> missing;
    // Once the names are known, a usual batch stops here and costs no query. A name that occurs
    // twice in the batch may be listed twice, which ON CONFLICT DO NOTHING tolerates.
    for (const std::string& name : names)
        if (!known.count(name) && !fresh.count(name))
            missing.push_back(name);
    if (missing.empty())
        return true;
    const std::string list = arrayLiteral(missing);
    const std::string t = table, c = column;
    // Another instance may add the same name at the same time: its row is taken then.
    PostgresResult added = m_writer.run("INSERT INTO " + t + "(" + c + ") SELECT unnest($1::text[]) ON CONFLICT (" +
                                            c + ") DO NOTHING",
                                        {list});
    if (!added.ok()) {
        failure = added;
        return false;
    }
    // The ids are read in a second statement because an INSERT that skips an existing row returns
    // nothing for it. This finds the rows just added as well as those another instance had added
    // first.
    PostgresResult ids = m_writer.run("SELECT id, " + c + " FROM " + t + " WHERE " + c + " = ANY($1::text[])", {list});
    if (!ids.ok()) {
        failure = ids;
        return false;
    }
    for (int row = 0; row < ids.rows(); ++row)
        fresh[ids.text(row, 1)] = ids.integer(row, 0);
    return true;
}

// Stores a batch as a whole or not at all. The checks are inserted first, and those that turn out
// to be new then drive the newest rows, the incidents and the sums. So the same batch may be given
// again after a failure without counting anything twice.
WriteOutcome PostgresHistory::write(const std::vector<StoredCheck>& checks)
{
    const std::lock_guard lock(m_writeMutex);
    // Ids learned in this transaction are kept apart from the known ones until the COMMIT. A
    // rollback takes new rows away, and their ids in the lasting maps would then point to nothing.
    std::map<std::string, std::int64_t> freshServers, freshLocations;
    try {
        must(m_writer.run("BEGIN"));
        std::vector<std::string> slugs, locations;
        for (const StoredCheck& check : checks) {
            slugs.push_back(check.slug);
            // A check without a location was made by this instance. The entries keep the index of
            // their check, which the loop over the checks below relies on.
            locations.push_back(check.location.empty() ? m_location : check.location);
        }
        // Only a place for idsOf() to put its failed result; it is not looked at unless idsOf()
        // returns false.
        PostgresResult failure(nullptr);
        if (!idsOf("servers", "slug", slugs, m_serverIds, freshServers, failure) ||
            !idsOf("locations", "name", locations, m_locationIds, freshLocations, failure))
            throw WriteFailure{failure};
        // idsOf() has put each name of the batch into one of the two maps by now, so a name
        // missing from known is looked up in fresh.
        const auto idOf = [](const std::string& name, const auto& known, const auto& fresh) {
            const auto found = known.find(name);
            return found != known.end() ? found->second : fresh.at(name);
        };

        // The checks, each (server, location, second) once: a check kept already is neither
        // replaced nor counted again.
        std::vector<BatchCheck> batch;
        std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> seen;
        for (std::size_t i = 0; i < checks.size(); ++i) {
            const StoredCheck& check = checks[i];
            // A state with stored code 0 has no column and is not kept at all. Code 1 counts in
            // column 0, code 2 in column 1 and so on.
            if (sumColumn(check.state) < 0)
                continue;
            const BatchCheck one{idOf(check.slug, m_serverIds, freshServers),
                                 idOf(locations[i], m_locationIds, freshLocations), &check};
            // Of two checks with the same server, location and second, the first in the batch is
            // kept and the second ignored.
            if (seen.emplace(one.server, one.location, check.time).second)
                batch.push_back(one);
        }
        // A check later than the newest this writer has written of its server and location is
        // new for certain; the others (the first after a start, or a batch tried again after an
        // answer was lost) are looked for first.
        struct Columns {
            std::vector<std::int64_t> times, servers, locationIds, states;
            std::vector<std::optional<std::string>> latencies;
            // The order here must match $1 to $5 of the statements that take these arrays: times,
            // servers, locations, states, latencies.
            std::vector<std::optional<std::string>> arrays() const
            {
                return {arrayLiteral(times), arrayLiteral(servers), arrayLiteral(locationIds), arrayLiteral(states),
                        arrayLiteral(latencies)};
            }
        };
        Columns certain, uncertain;
        std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> added_;
        for (const BatchCheck& one : batch) {
            // If the newest written is at 1000, a check at 1060 is certain to be new, while one at
            // 1000 or 940 has to be looked for. A server and location not in the map yet counts as
            // uncertain.
            const auto newest = m_newestWritten.find({one.server, one.location});
            const bool isNew = newest != m_newestWritten.end() && one.check->time > newest->second;
            Columns& columns = isNew ? certain : uncertain;
            if (isNew)
                added_.emplace(one.server, one.location, one.check->time);
            columns.times.push_back(one.check->time);
            columns.servers.push_back(one.server);
            columns.locationIds.push_back(one.location);
            columns.states.push_back(storedState(one.check->state));
            // Stored as whole microseconds, so 0.0425 s becomes 42500. A missing, infinite or NaN
            // time becomes NULL, as llround has no meaningful result for those.
            const auto& latency = one.check->latencySeconds;
            columns.latencies.push_back(latency && std::isfinite(*latency)
                                            ? std::optional<std::string>(number(std::llround(*latency * 1e6)))
                                            : std::nullopt);
        }
        // unnest walks the five arrays side by side, so the n-th entries of all five make one row.
        // One statement thus inserts a batch of any size, and its text stays the same, which lets
        // run() reuse the prepared statement.
        const std::string insert = "INSERT INTO checks(time, server, location, state, latency_us) "
                                   "SELECT * FROM unnest($1::bigint[], $2::integer[], $3::smallint[], "
                                   "$4::smallint[], $5::integer[]) AS n(time, server, location, state, latency_us)";
        if (!certain.times.empty())
            must(m_writer.run(insert, certain.arrays()));
        // The WHERE leaves out checks that are in the table already, and RETURNING names those
        // that went in; the rest of the method counts by that answer. The condition on the hour
        // follows from equal times and does not change which rows match.
        if (!uncertain.times.empty()) {
            const PostgresResult added = must(m_writer.run(
                insert + " WHERE NOT EXISTS (SELECT 1 FROM checks c WHERE c.server = n.server "
                         "AND c.location = n.location AND c.time / 3600 = n.time / 3600 AND c.time = n.time) "
                         "RETURNING server, location, time",
                uncertain.arrays()));
            for (int row = 0; row < added.rows(); ++row)
                added_.emplace(added.integer(row, 0), added.integer(row, 1), added.integer(row, 2));
        }
        // Once committed, every check of the batch is kept, new or not.
        std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> newestInBatch;
        // Taken before the known checks are removed from the batch, since those are in the table
        // too and move the newest time forward just the same.
        for (const BatchCheck& one : batch) {
            std::int64_t& newest = newestInBatch[{one.server, one.location}];
            newest = std::max(newest, one.check->time);
        }
        // Brings the caches up to date, and so must run after a successful COMMIT and never
        // before. merge moves the fresh ids over; they cannot clash with known ones, as idsOf()
        // asks for unknown names only.
        const auto committed = [&] {
            m_serverIds.merge(freshServers);
            m_locationIds.merge(freshLocations);
            for (const auto& [series, time] : newestInBatch) {
                std::int64_t& newest = m_newestWritten[series];
                newest = std::max(newest, time);
            }
        };
        // From here on the batch holds just the checks this transaction added. Without this step a
        // batch sent again would add its counts to the sums a second time.
        std::erase_if(batch, [&](const BatchCheck& one) {
            return !added_.count({one.server, one.location, one.check->time});
        });
        // Everything was there already, as after a COMMIT whose answer was lost. The transaction
        // is still committed, because idsOf() may have added names in it.
        if (batch.empty()) {
            must(m_writer.run("COMMIT"));
            committed();
            return {true, false, {}};
        }
        // The newest of each server and location, for the other instances to read.
        std::map<std::pair<std::int64_t, std::int64_t>, const BatchCheck*> newestAdded;
        // Keeps one pointer per server and location, as ON CONFLICT DO UPDATE refuses to change
        // the same row twice in one statement. The pointers lead into batch, which must not grow
        // or shrink while they are in use.
        for (const BatchCheck& one : batch) {
            const BatchCheck*& newest = newestAdded[{one.server, one.location}];
            if (!newest || newest->check->time < one.check->time)
                newest = &one;
        }
        Columns latest;
        for (const auto& [series, one] : newestAdded) {
            latest.times.push_back(one->check->time);
            latest.servers.push_back(one->server);
            latest.locationIds.push_back(one->location);
            latest.states.push_back(storedState(one->check->state));
            const auto& latency = one->check->latencySeconds;
            latest.latencies.push_back(latency && std::isfinite(*latency)
                                           ? std::optional<std::string>(number(std::llround(*latency * 1e6)))
                                           : std::nullopt);
        }
        // The last condition keeps the row from going backwards: a check that arrives late, at 940
        // when the row says 1000, leaves it as it is.
        must(m_writer.run("INSERT INTO latest(time, server, location, state, latency_us) "
                          "SELECT * FROM unnest($1::bigint[], $2::integer[], $3::smallint[], $4::smallint[], "
                          "$5::integer[]) ON CONFLICT (server, location) DO UPDATE SET time = excluded.time, "
                          "state = excluded.state, latency_us = excluded.latency_us WHERE latest.time < excluded.time",
                          latest.arrays()));

        // Incidents: opened by a failure, made worse by a worse one, ended by a success; each
        // server's open one at each location read first.
        std::vector<std::int64_t> batchServers;
        // A server may be listed several times, which = ANY does not mind.
        for (const BatchCheck& one : batch)
            batchServers.push_back(one.server);
        // DISTINCT ON keeps the first row per server and location in the given order, which is the
        // open incident that started last. Incidents at locations outside the batch are read too,
        // but stay unchanged.
        const PostgresResult open = must(m_writer.run(
            "SELECT DISTINCT ON (server, location) id, server, location, state, start_time FROM incidents "
            "WHERE end_time IS NULL AND server = ANY($1::integer[]) ORDER BY server, location, start_time DESC",
            {arrayLiteral(batchServers)}));
        std::vector<IncidentChange> incidents;
        // Holds positions in incidents and not pointers, because the vector grows in the loop
        // below and may move its elements.
        std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> openAt;
        for (int row = 0; row < open.rows(); ++row) {
            IncidentChange kept;
            kept.id = open.integer(row, 0);
            kept.server = open.integer(row, 1);
            kept.location = open.integer(row, 2);
            kept.state = static_cast<int>(open.integer(row, 3));
            kept.start = open.integer(row, 4);
            openAt[{kept.server, kept.location}] = incidents.size();
            incidents.push_back(std::move(kept));
        }

        // The sums per hour and per day, in the order up, degraded, partial, down, maintenance,
        // not_done, then the latency sum and count (hours) or the down seconds and incidents (days).
        using Sums = std::array<std::int64_t, 8>;
        // A sum asked for the first time starts with all eight numbers at 0. The key is server,
        // location and then the hour or the day.
        std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, Sums> hours, days;
        // Takes the checks in the order they were given and does not sort them. The checks of one
        // server at one location must therefore come oldest first, or an incident could end before
        // it started.
        for (const BatchCheck& one : batch) {
            const StoredCheck& check = *one.check;
            // The check keeps its own state; uptime, days and incidents follow the verdict.
            const ServerState counted = countedState(check);
            if (sumColumn(counted) < 0)
                continue;
            const auto key = std::make_pair(one.server, one.location);
            const auto found = openAt.find(key);
            // Stays good through this round: the vector grows only in the branch where there is no
            // current incident.
            IncidentChange* current = found != openAt.end() ? &incidents[found->second] : nullptr;
            bool started = false;
            // Partial at 100, down at 160 and up at 220 make one incident from 100 to 220 with the
            // state down. A partial check after a down one does not lower the state, and
            // maintenance or a check not done neither opens nor ends anything.
            if (countsAsDown(counted) && !current) {
                IncidentChange fresh;
                fresh.server = one.server;
                fresh.location = one.location;
                fresh.start = check.time;
                fresh.state = storedState(counted);
                fresh.reason = validUtf8(check.reason);
                fresh.changed = true;
                openAt[key] = incidents.size();
                incidents.push_back(std::move(fresh));
                started = true;
            } else if (counted == ServerState::Down && current &&
                       current->state != storedState(ServerState::Down)) {
                current->state = storedState(ServerState::Down);
                current->changed = true;
            } else if (countsAsUp(counted) && current) {
                // The incident ends at the time of the first good check. It leaves openAt, so a
                // later failure in the same batch opens a new incident instead of reviving this
                // one.
                current->end = check.time;
                current->changed = true;
                openAt.erase(found);
            }

            const auto column = static_cast<std::size_t>(sumColumn(counted));
            const bool hasLatency = check.latencySeconds && std::isfinite(*check.latencySeconds);
            // Hours are counted from the Unix epoch: a check at 7300 falls into hour 2, which runs
            // from 7200 to 10799.
            Sums& hour = hours[{one.server, one.location, check.time / 3600}];
            hour[column] += 1;
            if (hasLatency) {
                // Rounded in the same way as the value stored with the check, so the sum agrees
                // with the single rows.
                hour[6] += std::llround(*check.latencySeconds * 1e6);
                hour[7] += 1;
            }
            // The day comes with the check and is not derived from its time, so the one who made
            // the check decides where a local day begins.
            Sums& day = days[{one.server, one.location, check.localDay}];
            day[column] += 1;
            // A check that counts as down adds the whole stretch of time it stands for to the
            // day's down seconds; the others add nothing.
            day[6] += countsAsDown(counted) ? check.spanSeconds : 0;
            // An incident is counted on the day it starts. One that lasts for three days adds 1 to
            // the first day and nothing to the next two.
            day[7] += started ? 1 : 0;
        }

        std::vector<std::int64_t> newServers, newLocations, newStarts, newStates, changedIds, changedStates;
        std::vector<std::optional<std::string>> newEnds, newReasons, changedEnds;
        // Sorts the changed incidents into rows to insert and rows to update. One that began and
        // ended within the batch is inserted with its end already set.
        for (const IncidentChange& incident : incidents) {
            if (!incident.changed)
                continue;
            const auto end = incident.end ? std::optional<std::string>(number(*incident.end)) : std::nullopt;
            if (incident.id) {
                changedIds.push_back(*incident.id);
                changedStates.push_back(incident.state);
                changedEnds.push_back(end);
            } else {
                newServers.push_back(incident.server);
                newLocations.push_back(incident.location);
                newStarts.push_back(incident.start);
                newStates.push_back(incident.state);
                newEnds.push_back(end);
                newReasons.push_back(incident.reason);
            }
        }
        // Skipped when there is nothing to insert, which is the usual case for a batch without
        // failures.
        if (!newServers.empty())
            must(m_writer.run("INSERT INTO incidents(server, location, start_time, end_time, state, reason) "
                              "SELECT * FROM unnest($1::integer[], $2::smallint[], $3::bigint[], $4::bigint[], "
                              "$5::smallint[], $6::text[])",
                              {arrayLiteral(newServers), arrayLiteral(newLocations), arrayLiteral(newStarts),
                               arrayLiteral(newEnds), arrayLiteral(newStates), arrayLiteral(newReasons)}));
        // Sets state and end together. An incident that only got worse has no end yet and writes
        // NULL over NULL, as all incidents read above were still open.
        if (!changedIds.empty())
            must(m_writer.run("UPDATE incidents SET state = c.state, end_time = c.end_time "
                              "FROM unnest($1::bigint[], $2::smallint[], $3::bigint[]) AS c(id, state, end_time) "
                              "WHERE incidents.id = c.id",
                              {arrayLiteral(changedIds), arrayLiteral(changedStates), arrayLiteral(changedEnds)}));

        // Turns rows into columns for unnest: entries 0 to 2 are the parts of the key and 3 to 10
        // the eight sums, so $1 to $3 take the key and $10 takes sum[6]. The arrays run over the
        // same map and so agree on which entry belongs to which row.
        const auto sumsArrays = [](const auto& sums) {
            std::vector<std::optional<std::string>> arrays;
            for (std::size_t column = 0; column < 3 + 8; ++column) {
                std::vector<std::int64_t> values;
                for (const auto& [key, sum] : sums)
                    values.push_back(column == 0   ? std::get<0>(key)
                                     : column == 1 ? std::get<1>(key)
                                     : column == 2 ? std::get<2>(key)
                                                   : sum[column - 3]);
                arrays.push_back(arrayLiteral(values));
            }
            return arrays;
        };
        // Adds to what is there: an hour with up = 10 that gets 2 more from the batch ends at 12.
        // The counts fit a smallint, because a server and location have at most one check per
        // second and so at most 3600 in an hour. The map behind the arrays gives each key once, as
        // DO UPDATE requires.
        must(m_writer.run(
            "INSERT INTO hourly(server, location, hour, up, degraded, partial, down, maintenance, not_done, "
            "latency_sum_us, latency_count) "
            "SELECT * FROM unnest($1::integer[], $2::smallint[], $3::integer[], $4::smallint[], $5::smallint[], "
            "$6::smallint[], $7::smallint[], $8::smallint[], $9::smallint[], $10::bigint[], $11::smallint[]) "
            "ON CONFLICT (server, location, hour) DO UPDATE SET up = hourly.up + excluded.up, "
            "degraded = hourly.degraded + excluded.degraded, partial = hourly.partial + excluded.partial, "
            "down = hourly.down + excluded.down, maintenance = hourly.maintenance + excluded.maintenance, "
            "not_done = hourly.not_done + excluded.not_done, "
            "latency_sum_us = hourly.latency_sum_us + excluded.latency_sum_us, "
            "latency_count = hourly.latency_count + excluded.latency_count",
            sumsArrays(hours)));
        // The same for the days, with down seconds and incidents in the last two places where the
        // hours have the latency sum and count. The layout of Sums and the order of the columns
        // must be changed together.
        must(m_writer.run(
            "INSERT INTO daily(server, location, day, up, degraded, partial, down, maintenance, not_done, "
            "down_seconds, incidents) "
            "SELECT * FROM unnest($1::integer[], $2::smallint[], $3::integer[], $4::integer[], $5::integer[], "
            "$6::integer[], $7::integer[], $8::integer[], $9::integer[], $10::integer[], $11::integer[]) "
            "ON CONFLICT (server, location, day) DO UPDATE SET up = daily.up + excluded.up, "
            "degraded = daily.degraded + excluded.degraded, partial = daily.partial + excluded.partial, "
            "down = daily.down + excluded.down, maintenance = daily.maintenance + excluded.maintenance, "
            "not_done = daily.not_done + excluded.not_done, "
            "down_seconds = daily.down_seconds + excluded.down_seconds, "
            "incidents = daily.incidents + excluded.incidents",
            sumsArrays(days)));
        // If this fails, must() throws and committed() is not reached, so the caches never claim
        // more than the database is known to hold.
        must(m_writer.run("COMMIT"));
        committed();
        return {true, false, {}};
    } catch (const WriteFailure& failure) {
        // The COMMIT may have been carried out with its answer lost: the batch comes again, and
        // every check of the next one is looked for before it is counted.
        m_newestWritten.clear();
        WriteOutcome outcome;
        outcome.diskFull = failure.result.errorCode() == "53100"; // disk_full
        outcome.error = withoutPassword(m_address, failure.result.error());
        // With the connection gone, the server ends the transaction by itself, and run() would
        // connect anew just to roll back nothing. Otherwise the ROLLBACK frees the connection for
        // the next BEGIN.
        if (m_writer.connected())
            m_writer.run("ROLLBACK");
        return outcome;
    }
}

std::optional<HistorySummary> PostgresHistory::summary(const std::string& slug, std::int64_t now, std::int64_t today)
{
    // The answer has one entry per slug asked for, even after a failed read, so front() is there.
    return std::move(summariesRead({slug}, now, today, "the uptime of " + slug).front());
}

std::vector<std::optional<HistorySummary>> PostgresHistory::summaries(const std::vector<std::string>& slugs,
                                                                      std::int64_t now, std::int64_t today)
{
    // No slugs, no query. The text at the end serves the log message alone.
    if (slugs.empty())
        return {};
    return summariesRead(slugs, now, today,
                         slugs.size() == 1 ? "the uptime of " + slugs[0]
                                           : "the uptime of " + std::to_string(slugs.size()) + " servers");
}

// Gets the uptimes of all slugs with two queries, however many there are, then puts them together
// in the order of slugs. Only checks made from this instance's own location count here.
std::vector<std::optional<HistorySummary>> PostgresHistory::summariesRead(const std::vector<std::string>& slugs,
                                                                          std::int64_t now, std::int64_t today,
                                                                          const std::string& what)
{
    struct Sums {
        std::optional<double> day; // 24 h
        std::map<std::int64_t, DaySummary> byDay;
        // Entries 0, 1 and 2 stand for the last 7, 30 and 90 days, in the order of kDays below.
        std::array<std::int64_t, 3> good{}, counted{};
    };
    const auto read = [&](PostgresConnection& db) -> std::optional<std::map<std::string, Sums>> {
        std::map<std::string, Sums> bySlug;
        // The 24 hours are whole hours of the clock: when now lies in hour 1000, hours 977 to 1000
        // count, so the span really covered is between 23 and 24 hours.
        const std::string list = arrayLiteral(slugs);
        // 24 h from the hourly sums: the hour under way and the 23 before it.
        const PostgresResult hours = mustRead(db.run(
            "SELECT s.slug, sum(up + degraded), sum(partial + down) FROM hourly h JOIN servers s ON s.id = h.server "
            "WHERE s.slug = ANY($1::text[]) AND h.location = (SELECT id FROM locations WHERE name = $2) "
            "AND h.hour >= $3 GROUP BY s.slug",
            {list, m_location, number(now / 3600 - 23)}));
        for (int row = 0; row < hours.rows(); ++row) {
            const std::int64_t good = hours.integer(row, 1);
            // Column 2 holds the bad checks, so the two together are the counted ones. Maintenance
            // and checks not done are not in either sum.
            bySlug[hours.text(row, 0)].day = uptimeOf(good, good + hours.integer(row, 2));
        }
        // 7, 30 and 90 days from the daily sums, today included.
        const PostgresResult daySums = mustRead(db.run(
            "SELECT s.slug, day, up + degraded, partial + down, down_seconds, incidents FROM daily d "
            "JOIN servers s ON s.id = d.server WHERE s.slug = ANY($1::text[]) "
            "AND d.location = (SELECT id FROM locations WHERE name = $2) AND day > $3",
            {list, m_location, number(today - 90)}));
        constexpr std::array<std::int64_t, 3> kDays{7, 30, 90};
        for (int row = 0; row < daySums.rows(); ++row) {
            Sums& sums = bySlug[daySums.text(row, 0)];
            const std::int64_t day = daySums.integer(row, 1);
            const std::int64_t up = daySums.integer(row, 2);
            const std::int64_t all = up + daySums.integer(row, 3);
            // A day counts in every period it lies in: one 10 days ago goes into the 30 and the 90
            // days but not the 7. With today = 100, the 7 days are 94 to 100.
            for (std::size_t i = 0; i < kDays.size(); ++i)
                if (day > today - kDays[i]) {
                    sums.good[i] += up;
                    sums.counted[i] += all;
                }
            DaySummary& summaryDay = sums.byDay[day];
            summaryDay.uptime = uptimeOf(up, all);
            summaryDay.downSeconds = static_cast<std::int32_t>(daySums.integer(row, 4));
            summaryDay.incidents = static_cast<std::int32_t>(daySums.integer(row, 5));
        }
        return bySlug;
    };
    const std::optional<std::map<std::string, Sums>> bySlug = reading(what, read);
    std::vector<std::optional<HistorySummary>> summaries(slugs.size());
    // After a failed read all entries stay empty. This is not the same as a server without
    // history, which gets a summary below with no uptimes and 90 blank days.
    if (!bySlug)
        return summaries;
    for (std::size_t index = 0; index < slugs.size(); ++index) {
        const auto found = bySlug->find(slugs[index]);
        const Sums none;
        const Sums& sums = found != bySlug->end() ? found->second : none;
        HistorySummary& summary = summaries[index].emplace();
        // uptime[0] is the 24 hours; the three periods of days follow from index 1, hence the i +
        // 1.
        summary.uptime[0] = sums.day;
        for (std::size_t i = 0; i < 3; ++i)
            summary.uptime[i + 1] = uptimeOf(sums.good[i], sums.counted[i]);
        summary.days.reserve(90);
        // Oldest day first and today last, always 90 entries. Days without a row are filled in, so
        // the caller can draw them side by side without looking for gaps.
        for (std::int64_t day = today - 89; day <= today; ++day) {
            const auto dayFound = sums.byDay.find(day);
            DaySummary summaryDay = dayFound != sums.byDay.end() ? dayFound->second : DaySummary{};
            summaryDay.day = static_cast<std::int32_t>(day);
            summary.days.push_back(summaryDay);
        }
    }
    return summaries;
}

// Gives the points of a chart, oldest first, either one average per hour or one point per check.
// Only this location's checks are used; responsesByLocation() does the same for all locations.
std::optional<std::vector<ResponsePoint>> PostgresHistory::responses(const std::string& slug, std::int64_t from,
                                                                     bool hourly)
{
    const auto read = [&](PostgresConnection& db) -> std::optional<std::vector<ResponsePoint>> {
        std::vector<ResponsePoint> points;
        // from is rounded down to its hour, so the first hour is taken whole and its point may lie
        // before from: 10000 falls into hour 2, which is drawn at 9000.
        if (hourly) {
            // An hour is drawn at its middle; the hour under way no later than its newest check, or
            // a chart ending now would leave it out.
            const PostgresResult hours = mustRead(db.run(
                "WITH s AS (SELECT (SELECT id FROM servers WHERE slug = $1) AS server, "
                "(SELECT id FROM locations WHERE name = $2) AS location) "
                "SELECT hour, latency_sum_us, latency_count, "
                "(SELECT max(time) FROM checks c, s WHERE c.server = s.server AND c.location = s.location "
                "AND c.time / 3600 = (SELECT max(time / 3600) FROM checks c2, s WHERE c2.server = s.server "
                "AND c2.location = s.location AND c2.time / 3600 >= $3)) "
                "FROM hourly h, s WHERE h.server = s.server AND h.location = s.location AND hour >= $3 "
                "AND latency_count > 0 ORDER BY hour",
                {slug, m_location, number(from / 3600)}));
            // Hour 10 with a sum of 300000 and 2 measurements becomes the point 37800 with 0.15 s.
            // The query leaves out hours without measurements, so the divisor is not 0.
            for (int row = 0; row < hours.rows(); ++row)
                points.push_back({hours.integer(row, 0) * 3600 + 1800, static_cast<double>(hours.integer(row, 1)) /
                                                                           static_cast<double>(hours.integer(row, 2)) /
                                                                           1e6});
            // Column 3 is the same in all rows, so row 0 will do. Only the last point can lie
            // after the newest check, as the hours before it are over.
            if (!points.empty() && !hours.isNull(0, 3))
                points.back().time = std::min(points.back().time, hours.integer(0, 3));
        } else {
            // The condition on the hour follows from the one on the time and changes nothing in
            // the result. Checks without a measured time are left out, not drawn as 0.
            const PostgresResult raw = mustRead(db.run(
                "SELECT time, latency_us FROM checks WHERE server = (SELECT id FROM servers WHERE slug = $1) "
                "AND location = (SELECT id FROM locations WHERE name = $2) AND time / 3600 >= $3::bigint / 3600 "
                "AND time >= $3 AND latency_us IS NOT NULL ORDER BY time",
                {slug, m_location, number(from)}));
            for (int row = 0; row < raw.rows(); ++row)
                points.push_back({raw.integer(row, 0), static_cast<double>(raw.integer(row, 1)) / 1e6});
        }
        return points;
    };
    return reading("the response times of " + slug, read);
}

// The newest incidents first, limit at most. An unknown slug makes the inner SELECT yield NULL,
// which matches nothing, so the answer is an empty list and not a failure.
std::optional<std::vector<Incident>> PostgresHistory::incidents(const std::string& slug, int limit)
{
    const auto read = [&](PostgresConnection& db) -> std::optional<std::vector<Incident>> {
        const PostgresResult rows = mustRead(db.run(
            "SELECT start_time, end_time, state, reason FROM incidents "
            "WHERE server = (SELECT id FROM servers WHERE slug = $1) "
            "AND location = (SELECT id FROM locations WHERE name = $2) ORDER BY start_time DESC LIMIT $3",
            {slug, m_location, number(limit)}));
        std::vector<Incident> found;
        for (int row = 0; row < rows.rows(); ++row) {
            Incident incident;
            incident.start = rows.integer(row, 0);
            // An incident still open has no end_time and keeps an empty end; read as an integer,
            // the NULL would become 0.
            if (!rows.isNull(row, 1))
                incident.end = rows.integer(row, 1);
            incident.state = stateOfStoredCode(static_cast<int>(rows.integer(row, 2)));
            incident.reason = rows.text(row, 3);
            found.push_back(std::move(incident));
        }
        return found;
    };
    return reading("the incidents of " + slug, read);
}

std::optional<std::vector<SlugRecord>> PostgresHistory::slugRecords()
{
    const auto read = [&](PostgresConnection& db) -> std::optional<std::vector<SlugRecord>> {
        const PostgresResult rows = mustRead(db.run("SELECT slug, owner_name, owner_group, owner_host FROM servers"));
        std::vector<SlugRecord> records;
        for (int row = 0; row < rows.rows(); ++row) {
            SlugRecord record;
            record.slug = rows.text(row, 0);
            // write() adds a server by its slug alone, so a row may have no owner yet. owner_name
            // decides; rememberSlugs() sets the three columns together.
            if (!rows.isNull(row, 1))
                record.owner = SlugOwner{rows.text(row, 1), rows.text(row, 2), rows.text(row, 3)};
            records.push_back(std::move(record));
        }
        return records;
    };
    return reading("whose the slugs are", read);
}

// Records the owners in one statement, so either all are stored or none. A slug may occur only
// once among the records with an owner, as ON CONFLICT DO UPDATE refuses to change a row twice.
bool PostgresHistory::rememberSlugs(const std::vector<SlugRecord>& records)
{
    std::vector<std::string> slugs, names, groups, hosts;
    for (const SlugRecord& record : records) {
        if (!record.owner)
            continue;
        slugs.push_back(record.slug);
        names.push_back(validUtf8(record.owner->name));
        groups.push_back(validUtf8(record.owner->group));
        hosts.push_back(validUtf8(record.owner->host));
    }
    // Nothing to store counts as success, and the writer is not touched.
    if (slugs.empty())
        return true;
    const std::lock_guard lock(m_writeMutex);
    const PostgresResult done = m_writer.run(
        "INSERT INTO servers(slug, owner_name, owner_group, owner_host) "
        "SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::text[]) ON CONFLICT (slug) DO UPDATE "
        "SET owner_name = excluded.owner_name, owner_group = excluded.owner_group, owner_host = excluded.owner_host",
        {arrayLiteral(slugs), arrayLiteral(names), arrayLiteral(groups), arrayLiteral(hosts)});
    if (!done.ok())
        logFailure("history: cannot remember whose the slugs are: " + done.error());
    return done.ok();
}

// Drops what is older than the retention, one statement per table and without a common
// transaction, so what is already deleted stays deleted if a later one fails.
void PostgresHistory::prune(std::int64_t now, std::int64_t today)
{
    const std::lock_guard lock(m_writeMutex);
    // This location's only: each instance drops its own, as its retention says.
    const std::string location = "(SELECT id FROM locations WHERE name = $1)";
    const std::int64_t rawFrom = now - m_retention.raw.count();
    // The cut falls on a whole hour, and the hour it lies in is kept: with now = 1000000 and 7200
    // seconds to keep, hours below 275 go.
    const std::int64_t hourFrom = (now - m_retention.hourly.count()) / 3600;
    const std::int64_t dayFrom = today - m_retention.daily.count() / 86400;
    // An open incident has a NULL end_time, which is never less than $2, so it is kept however old
    // it is. alert_events holds the location's name itself, where the other tables hold its id.
    for (const auto& [sql, from] : std::vector<std::pair<std::string, std::int64_t>>{
             {"DELETE FROM checks WHERE location = " + location + " AND time < $2", rawFrom},
             {"DELETE FROM hourly WHERE location = " + location + " AND hour < $2", hourFrom},
             {"DELETE FROM daily WHERE location = " + location + " AND day < $2", dayFrom},
             {"DELETE FROM incidents WHERE location = " + location + " AND end_time < $2",
              now - m_retention.daily.count()},
             {"DELETE FROM alert_events WHERE location = $1 AND time < $2", now - m_retention.daily.count()}}) {
        // Stops at the first failure with one message; the remaining tables wait for the next
        // call.
        if (const PostgresResult done = m_writer.run(sql, {m_location, number(from)}); !done.ok()) {
            logFailure("history: cannot drop old history: " + done.error());
            return;
        }
    }
}

namespace {

// The advisory lock that one location's instance holds: the first key ours, the second the name's.
constexpr const char* kTryLocationLock = "SELECT pg_try_advisory_lock(1366061690, hashtext($1))";

} // namespace

// Claims the location for this instance, or says in error why it cannot. The try does not wait:
// the answer comes at once. Location and connection are set before it, so latestChecks() can try
// again later.
bool PostgresHistory::holdLocation(const std::string& location, std::string& error)
{
    const std::lock_guard lock(m_holderMutex);
    m_heldLocation = location;
    // The lock belongs to the session that took it, so it gets a connection of its own, which must
    // stay open as long as the claim should last. On the writer's connection, a drop() would give
    // it up.
    m_locationHolder = std::make_unique<PostgresConnection>(m_address);
    const PostgresResult taken = m_locationHolder->run(kTryLocationLock, {validUtf8(location)});
    if (!taken.ok()) {
        error = m_shownAddress + ": " + withoutPassword(m_address, taken.error());
        return false;
    }
    // t is how PostgreSQL writes a true boolean as text; f means that another session holds the
    // lock.
    if (taken.text(0, 0) != "t") {
        error = "another quellary-status checks from \"" + location + "\" with the history in " + m_shownAddress +
            " (one instance per location: give each its own location = in its configuration)";
        return false;
    }
    m_holding = true;
    return true;
}

// Reads what the other locations saw last, leaving out checks older than since. On the way it
// makes sure that this instance still holds its own location; the outcome does not stop the read.
std::optional<std::vector<LatestCheck>> PostgresHistory::latestChecks(const std::string& exceptLocation,
                                                                      std::int64_t since)
{
    {
        // The lock goes with its connection: after a restart of the server, it is taken again.
        const std::lock_guard lock(m_holderMutex);
        // SELECT 1 shows whether the connection still lives. If not, run() drops it, and the try
        // below connects anew and needs the lock again, as it ended with the old session. While
        // the lock is not held, each call tries for it.
        if (m_locationHolder && (!m_holding || !m_locationHolder->run("SELECT 1").ok())) {
            m_holding = false;
            const PostgresResult taken = m_locationHolder->run(kTryLocationLock, {validUtf8(m_heldLocation)});
            if (taken.ok() && taken.text(0, 0) == "t") {
                m_holding = true;
            } else if (taken.ok() && m_holdFailureLog.due()) {
                logFailure("history: another quellary-status now checks from \"" + m_heldLocation +
                           "\" too: each location's checks are written by both");
            }
        }
    }
    const auto read = [&](PostgresConnection& db) -> std::optional<std::vector<LatestCheck>> {
        // Each server and location's newest check, as the writers keep it beside the checks.
        const PostgresResult rows = mustRead(db.run(
            "SELECT s.slug, l.name, c.time, c.state, c.latency_us FROM latest c JOIN servers s ON s.id = c.server "
            "JOIN locations l ON l.id = c.location WHERE l.name <> $1 AND c.time >= $2",
            {validUtf8(exceptLocation), number(since)}));
        std::vector<LatestCheck> latest;
        latest.reserve(static_cast<std::size_t>(rows.rows()));
        for (int row = 0; row < rows.rows(); ++row) {
            LatestCheck check;
            check.slug = rows.text(row, 0);
            check.check.location = rows.text(row, 1);
            check.check.time = rows.integer(row, 2);
            check.check.state = stateOfStoredCode(static_cast<int>(rows.integer(row, 3)));
            // Microseconds back to seconds, 42500 giving 0.0425. A NULL stays an empty value, so
            // it is not taken for an instant answer.
            if (!rows.isNull(row, 4))
                check.check.latencySeconds = static_cast<double>(rows.integer(row, 4)) / 1e6;
            latest.push_back(std::move(check));
        }
        return latest;
    };
    return reading("the other locations' checks", read);
}

// Decides whether this instance sends the alert: true when its row went in or when the database
// could not be asked. So an outage may lead to the same alert from two instances, but not to none.
bool PostgresHistory::claimAlert(const AlertEvent& event, std::int64_t withinSeconds)
{
    // If the newest event is number 4 of kind down, an up event becomes number 5, while another
    // down adds no row. With time 1000 and withinSeconds 300, an event of the same kind at 700 or
    // later also stops it, even with other kinds in between.
    const auto read = [&](PostgresConnection& db) -> std::optional<bool> {
        // The next number in the server's events, unless its newest is of this kind or one of
        // this kind came lately; two instances that ask at once ask for the same number, and
        // the key lets one row in.
        const PostgresResult added = mustRead(db.run(
            "WITH last AS (SELECT seq, kind FROM alert_events WHERE slug = $1 ORDER BY seq DESC LIMIT 1) "
            "INSERT INTO alert_events(slug, seq, kind, time, location) "
            "SELECT $1, coalesce((SELECT seq FROM last), 0) + 1, $2, $3, $5 "
            "WHERE NOT EXISTS (SELECT 1 FROM last WHERE kind = $2) "
            "AND NOT EXISTS (SELECT 1 FROM alert_events WHERE slug = $1 AND kind = $2 AND time >= $3::bigint - $4) "
            "ON CONFLICT DO NOTHING RETURNING seq",
            {validUtf8(event.slug), event.kind, number(event.time), number(withinSeconds), validUtf8(m_location)}));
        // One row back means that this instance won. No row means that the event was already known
        // or that another instance took the number first; neither is an error.
        return added.rows() == 1;
    };
    if (const std::optional<bool> claimed = reading("whether to send an alert", read))
        return *claimed;
    logFailure("history: cannot tell whether another instance sent the " + event.kind + " alert of " + event.slug +
               ": sent from here");
    return true;
}

// Gives one line of points per location that has measurements. The two queries return the same
// three columns, name, time and microseconds, so the code after them need not know which one ran.
std::optional<std::vector<LocationResponses>> PostgresHistory::responsesByLocation(const std::string& slug,
                                                                                   std::int64_t from, bool hourly)
{
    const auto read = [&](PostgresConnection& db) -> std::optional<std::vector<LocationResponses>> {
        // This location first, then the others by name.
        const std::string order = " ORDER BY l.name <> $2, l.name, ";
        // false sorts before true, so the rows whose name equals $2 come first. The average of an
        // hour is divided as whole microseconds in the query, which cuts off a fraction too small
        // to see in a chart.
        const PostgresResult rows = mustRead(
            hourly ? db.run("SELECT l.name, h.hour * 3600 + 1800, h.latency_sum_us / h.latency_count FROM hourly h "
                            "JOIN locations l ON l.id = h.location "
                            "WHERE h.server = (SELECT id FROM servers WHERE slug = $1) AND h.hour >= $3 "
                            "AND h.latency_count > 0" + order + "h.hour",
                            {slug, validUtf8(m_location), number(from / 3600)})
                   : db.run("SELECT l.name, c.time, c.latency_us FROM checks c JOIN locations l ON l.id = c.location "
                            "WHERE c.server = (SELECT id FROM servers WHERE slug = $1) "
                            "AND c.time / 3600 >= $3::bigint / 3600 AND c.time >= $3 "
                            "AND c.latency_us IS NOT NULL" + order + "c.time",
                            {slug, validUtf8(m_location), number(from)}));
        std::vector<LocationResponses> lines;
        for (int row = 0; row < rows.rows(); ++row) {
            std::string name = rows.text(row, 0);
            // The rows are sorted by location, so a change of name starts a new line, and a
            // location is never split in two.
            if (lines.empty() || lines.back().location != name)
                lines.push_back({std::move(name), {}});
            lines.back().points.push_back({rows.integer(row, 1), static_cast<double>(rows.integer(row, 2)) / 1e6});
        }
        // The hour under way is drawn no later than now, or a chart ending now would leave it out.
        const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch()).count();
        // Touches the last point of a line alone: in an hour that began at 36000, with now =
        // 36600, the middle at 37800 moves to 36600. Points already in the past stay where they
        // are.
        for (LocationResponses& line : lines)
            if (!line.points.empty())
                line.points.back().time = std::min(line.points.back().time, now);
        return lines;
    };
    return reading("the response times of " + slug, read);
}

} // namespace quellary::status
