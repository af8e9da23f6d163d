/*
 * Copies the history in an SQLite file into a PostgreSQL database: servers, locations, checks, the
 * newest checks, hourly and daily sums, then incidents. Rows flow from SourceFile through a
 * mapping function into a Batch, which Copier sends as one array per column. The two databases
 * number servers and locations differently, so both are inserted by name first and their new ids
 * looked up; everything later is translated through those maps, which fixes the order of the
 * steps. Failures anywhere in the copy are thrown as ImportFailure and become the result's error
 * text.
 */
#include "app/status/history_import.h"

#include "app/status/database_address.h"
#include "app/status/postgres_connection.h"
#include "app/status/postgres_history.h"
#include "app/status/sqlite_history.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quellary::status {

namespace {

// Rows sent to the database at once.
constexpr int kRowsAtOnce = 20'000;

using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// A failure of the copy, for people.
struct ImportFailure {
    std::string message;
};

// The file, read through a read-only connection of its own.
class SourceFile {
public:
    explicit SourceFile(const std::string& file)
    {
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw ImportFailure{file + ": " + sqlite3_errmsg(m_db)};
    }
    ~SourceFile() { sqlite3_close_v2(m_db); }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Calls each with every row of sql, its values as text (a null as none).
    void rows(const char* sql, const std::function<void(const Row&)>& each)
    {
        // The finalizer below frees the statement on every way out, also when each throws, as it
        // does when a batch cannot be added.
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw ImportFailure{std::string("cannot read the file: ") + sqlite3_errmsg(m_db)};
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizer(statement, sqlite3_finalize);
        // One Row is reused for the whole query, so each must copy whatever it wants to keep.
        Row row(static_cast<std::size_t>(sqlite3_column_count(statement)));
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            for (std::size_t column = 0; column < row.size(); ++column) {
                // The text is asked for before its size, since that call may convert the value and
                // the size is that of the converted text. Numbers arrive as decimal text, which
                // the inserts cast back through their array types. Passing the size keeps text
                // whole even if it holds a zero byte.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, static_cast<int>(column)));
                row[column] = text ? Value(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(
                                                                 statement, static_cast<int>(column)))))
                                   : std::nullopt;
            }
            each(row);
        }
        // The loop also ends on an error. Without this test a file that can be read only in part
        // would look like a shorter one.
        if (code != SQLITE_DONE)
            throw ImportFailure{std::string("cannot read the file: ") + sqlite3_errmsg(m_db)};
    }
    // The table name becomes part of the SQL as it is, so pass only fixed names, as
    // importSqliteHistory does.
    std::int64_t count(const char* table)
    {
        std::int64_t total = 0;
        rows((std::string("SELECT count(*) FROM ") + table).c_str(),
             [&](const Row& row) { total = std::stoll(row[0].value_or("0")); });
        return total;
    }

private:
    sqlite3* m_db = nullptr;
};

// Columns gathered row by row, then sent as arrays.
class Batch {
public:
    explicit Batch(std::size_t columns)
        : m_columns(columns)
    {
    }
    void add(const Row& row)
    {
        // The row must have at least as many values as the batch has columns; no check is made
        // here.
        for (std::size_t column = 0; column < m_columns.size(); ++column)
            m_columns[column].push_back(row[column]);
        ++m_rows;
    }
    int rows() const { return m_rows; }
    std::vector<std::optional<std::string>> arrays() const
    {
        // Turns rows into columns: the rows (1, a) and (2, b) give one array of 1 and 2 and
        // another of a and b. unnest in the insert puts them together again by position, so all
        // columns must be equally long, which add sees to.
        std::vector<std::optional<std::string>> arrays;
        for (const auto& column : m_columns)
            arrays.push_back(arrayLiteral(column));
        return arrays;
    }
    void clear()
    {
        // Empties the columns but keeps their number, so the batch can be filled again.
        for (auto& column : m_columns)
            column.clear();
        m_rows = 0;
    }

private:
    std::vector<std::vector<Value>> m_columns;
    int m_rows = 0;
};

// Reads rows, maps them and inserts them in batches, the same way for every table copied with it.
// It holds only references: source, target and the progress function must outlive it.
class Copier {
public:
    Copier(SourceFile& source, PostgresConnection& target, const std::function<void(const std::string&)>& progress)
        : m_source(source)
        , m_target(target)
        , m_progress(progress)
    {
    }

    // Copies the rows of select, each made a database row by map (none: left out), through
    // insert (its arrays $1, $2... in the order of map's values); how many rows it added.
    std::int64_t copy(const char* what, const char* select, std::int64_t total, std::size_t columns,
                      const std::function<std::optional<Row>(const Row&)>& map, const std::string& insert)
    {
        // Rows are held only until a batch is full, so memory use does not grow with the size of
        // the file. With 45,000 rows to add, the batches have 20,000, 20,000 and 5,000.
        Batch batch(columns);
        std::int64_t added = 0, done = 0;
        const auto send = [&] {
            if (batch.rows() == 0)
                return;
            const PostgresResult result = m_target.run(insert, batch.arrays());
            if (!result.ok())
                throw ImportFailure{std::string("cannot add the ") + what + ": " + result.error()};
            // The two counts differ on purpose: added takes what the database says the insert
            // changed, so rows it already had do not count, while done counts what was sent. Rows
            // left out by map are in neither, so the progress may end below total.
            added += result.changed();
            done += batch.rows();
            batch.clear();
            if (m_progress)
                m_progress(std::string(what) + ": " + std::to_string(done) + " of " + std::to_string(total));
        };
        m_source.rows(select, [&](const Row& row) {
            if (const auto mapped = map(row))
                batch.add(*mapped);
            if (batch.rows() >= kRowsAtOnce)
                send();
        });
        // Sends the last, partly filled batch; send does nothing when no rows are left.
        send();
        return added;
    }

private:
    SourceFile& m_source;
    PostgresConnection& m_target;
    const std::function<void(const std::string&)>& m_progress;
};

// The database's ids of names in table (added when missing), by the file's ids.
std::map<std::string, std::string> idsByFileId(PostgresConnection& target, const char* table, const char* column,
                                               const std::map<std::string, std::string>& namesByFileId)
{
    // Only reads from the database, so the names must have been inserted before. A name that is
    // not found gets no entry, and callers leave out the rows that refer to it.
    std::vector<std::string> names;
    for (const auto& [id, name] : namesByFileId)
        names.push_back(name);
    // Table and column become part of the SQL text and must be fixed names; the names looked for
    // go as a parameter.
    const std::string t = table, c = column;
    const PostgresResult found = target.run("SELECT id, " + c + " FROM " + t + " WHERE " + c + " = ANY($1::text[])",
                                            {arrayLiteral(names)});
    if (!found.ok())
        throw ImportFailure{"cannot read the " + t + ": " + found.error()};
    // Joins the two numberings by name: if the file has 3 for "alpha" and the database has 17 for
    // it, the result maps "3" to "17".
    std::map<std::string, std::string> byName, byFileId;
    for (int row = 0; row < found.rows(); ++row)
        byName[found.text(row, 1)] = found.text(row, 0);
    for (const auto& [id, name] : namesByFileId)
        if (const auto match = byName.find(name); match != byName.end())
            byFileId[id] = match->second;
    return byFileId;
}

} // namespace

ImportResult importSqliteHistory(const std::string& file, const std::string& address, const std::string& location,
                                 const std::function<void(const std::string&)>& progress)
{
    ImportResult result;
    // Made before the try block because the handler at the end needs it too.
    const std::string shownAddress = databaseForPeople(address);
    try {
        // Opened as the service opens it, a file that is not there would be made, empty, and
        // "imported".
        std::error_code unknown;
        // This overload reports trouble through the error code instead of throwing, so a path that
        // cannot be examined also ends as "no such file".
        if (!std::filesystem::is_regular_file(file, unknown))
            throw ImportFailure{file + ": no such file"};
        // As the service opens them: the file held and brought to the current version, and the
        // database's tables made or checked.
        const SqliteHistory held(file, {}, location);
        { const PostgresHistory tables(address, {}, location); }
        // held stays alive until the copy ends and keeps the file held, while the PostgresHistory
        // above is closed again as soon as its constructor is through. The copying itself uses two
        // connections of its own.
        SourceFile source(file);
        PostgresConnection target(address);
        if (!target.connect())
            throw ImportFailure{shownAddress + ": " + withoutPassword(address, target.error())};
        Copier copier(source, target, progress);
        // Puts the address in front and hides the password. The handler at the end recognises this
        // beginning and does not add it a second time.
        const auto in = [&](const std::string& error) { return shownAddress + ": " + withoutPassword(address, error); };

        // Counted before copying, because the progress messages need the totals.
        result.read = {source.count("servers"), source.count("checks"), source.count("hourly"), source.count("daily"),
                       source.count("incidents")};

        // Filled by the mapping function while the servers are copied, so it can be used only
        // after that copy. It also gets the servers the database already had, whose ids are needed
        // just as much.
        std::map<std::string, std::string> slugs;
        result.added.servers = copier.copy(
            "servers", "SELECT id, slug, owner_name, owner_group, owner_host FROM servers", result.read.servers, 4,
            [&](const Row& row) -> std::optional<Row> {
                slugs[row[0].value_or("")] = row[1].value_or("");
                // PostgreSQL refuses text that is not valid in its encoding, and one such value
                // would fail the whole batch. A null stays null.
                return Row{row[1], row[2] ? Value(validUtf8(*row[2])) : std::nullopt,
                           row[3] ? Value(validUtf8(*row[3])) : std::nullopt,
                           row[4] ? Value(validUtf8(*row[4])) : std::nullopt};
            },
            "INSERT INTO servers(slug, owner_name, owner_group, owner_host) "
            "SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::text[]) ON CONFLICT (slug) DO NOTHING");
        const auto servers = idsByFileId(target, "servers", "slug", slugs);

        std::map<std::string, std::string> locationNames;
        source.rows("SELECT id, name FROM locations", [&](const Row& row) {
            locationNames[row[0].value_or("")] = row[1].value_or("");
        });
        // The sums and incidents of the file are its newest check's location's: the instance's
        // that made them, whatever it was called before.
        std::string sumsLocationName = location;
        // Gives one row at most. A file without checks gives none, and the location passed in
        // stays.
        source.rows("SELECT name FROM checks JOIN locations ON locations.id = checks.location ORDER BY time DESC LIMIT 1",
                    [&](const Row& row) { sumsLocationName = row[0].value_or(location); });
        // An extra key beside the file's ids, so that this location is inserted and looked up
        // together with the others. Its name may well be in the list twice then, which ON CONFLICT
        // DO NOTHING puts up with.
        locationNames["sums"] = sumsLocationName;
        std::vector<std::string> names;
        for (const auto& [id, name] : locationNames)
            names.push_back(name);
        if (const PostgresResult added = target.run(
                "INSERT INTO locations(name) SELECT unnest($1::text[]) ON CONFLICT (name) DO NOTHING", {arrayLiteral(names)});
            !added.ok())
            throw ImportFailure{in("cannot add the locations: " + added.error())};
        const auto locations = idsByFileId(target, "locations", "name", locationNames);
        // at() counts on the insert above: every name in the list is in the database by now.
        const std::string sumsLocation = locations.at("sums");

        // Gives nothing for a row whose server is not known, and the mapping functions below then
        // leave that row out.
        const auto server = [&](const Value& fileId) -> std::optional<std::string> {
            const auto found = servers.find(fileId.value_or(""));
            return found != servers.end() ? std::optional(found->second) : std::nullopt;
        };
        result.added.checks = copier.copy(
            "checks", "SELECT server, location, time, state, latency_us FROM checks", result.read.checks, 5,
            [&](const Row& row) -> std::optional<Row> {
                const auto id = server(row[0]);
                const auto place = locations.find(row[1].value_or(""));
                if (!id || place == locations.end())
                    return std::nullopt;
                // The order changes here: the file's query gives server, location, time, but the
                // insert's first array is the time. The insert adds only checks whose server,
                // location and time are not in the table yet, so importing again does not double
                // them. Its comparison of hours changes nothing in the result, since equal times
                // lie in the same hour.
                return Row{row[2], *id, place->second, row[3], row[4]};
            },
            "INSERT INTO checks(time, server, location, state, latency_us) "
            "SELECT * FROM unnest($1::bigint[], $2::integer[], $3::smallint[], $4::smallint[], $5::integer[]) "
            "AS n(time, server, location, state, latency_us) WHERE NOT EXISTS (SELECT 1 FROM checks c "
            "WHERE c.server = n.server AND c.location = n.location AND c.time / 3600 = n.time / 3600 "
            "AND c.time = n.time)");
        // Each server and location's newest check, unless the database has a newer one.
        if (const PostgresResult latest = target.run(
                "INSERT INTO latest SELECT DISTINCT ON (server, location) time, server, location, state, latency_us "
                "FROM checks ORDER BY server, location, time DESC ON CONFLICT (server, location) DO UPDATE "
                "SET time = excluded.time, state = excluded.state, latency_us = excluded.latency_us "
                "WHERE latest.time < excluded.time");
            !latest.ok())
            throw ImportFailure{in("cannot keep the newest checks: " + latest.error())};
        // An hour's or a day's sums: the server's id here and the location they are counted under.
        const auto withSumsLocation = [&](const Row& row) -> std::optional<Row> {
            // Hours and days share this mapping because both queries give ten columns: the server,
            // the hour or day, and eight sums.
            const auto id = server(row[0]);
            if (!id)
                return std::nullopt;
            // The location goes in second place, which makes eleven values, the number of columns
            // both copies ask for. Keep both queries and both inserts in this order when a column
            // is added.
            return Row{*id, sumsLocation, row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8], row[9]};
        };
        // An hour that conflicts with one in the database is left as the database has it; the two
        // are not added up, so a repeated import cannot count an hour twice.
        result.added.hours = copier.copy(
            "hours",
            "SELECT server, hour, up, degraded, partial, down, maintenance, not_done, latency_sum_us, latency_count "
            "FROM hourly",
            result.read.hours, 11,
            withSumsLocation,
            "INSERT INTO hourly(server, location, hour, up, degraded, partial, down, maintenance, not_done, "
            "latency_sum_us, latency_count) "
            "SELECT * FROM unnest($1::integer[], $2::smallint[], $3::integer[], $4::smallint[], $5::smallint[], "
            "$6::smallint[], $7::smallint[], $8::smallint[], $9::smallint[], $10::bigint[], $11::smallint[]) "
            "ON CONFLICT DO NOTHING");
        // As with the hours, a day that conflicts with one already there is kept as it is.
        result.added.days = copier.copy(
            "days",
            "SELECT server, day, up, degraded, partial, down, maintenance, not_done, down_seconds, incidents FROM daily",
            result.read.days, 11,
            withSumsLocation,
            "INSERT INTO daily(server, location, day, up, degraded, partial, down, maintenance, not_done, "
            "down_seconds, incidents) "
            "SELECT * FROM unnest($1::integer[], $2::smallint[], $3::integer[], $4::integer[], $5::integer[], "
            "$6::integer[], $7::integer[], $8::integer[], $9::integer[], $10::integer[], $11::integer[]) "
            "ON CONFLICT DO NOTHING");
        // An incident is known by its server, location and start.
        result.added.incidents = copier.copy(
            "incidents", "SELECT server, start, end, state, reason FROM incidents", result.read.incidents, 6,
            [&](const Row& row) -> std::optional<Row> {
                const auto id = server(row[0]);
                if (!id)
                    return std::nullopt;
                // A missing reason becomes an empty text, while a null end time stays null.
                return Row{*id, sumsLocation, row[1], row[2], row[3], validUtf8(row[4].value_or(""))};
            },
            "INSERT INTO incidents(server, location, start_time, end_time, state, reason) "
            "SELECT * FROM unnest($1::integer[], $2::smallint[], $3::bigint[], $4::bigint[], $5::smallint[], "
            "$6::text[]) AS v(server, location, start_time, end_time, state, reason) "
            "WHERE NOT EXISTS (SELECT 1 FROM incidents i WHERE i.server = v.server AND i.location = v.location "
            "AND i.start_time = v.start_time)");
        // Reached only when nothing was thrown, so done means that every table was gone through.
        result.done = true;
    } catch (const HistoryOpenError& error) {
        result.error = error.what();
    } catch (const ImportFailure& failure) {
        // Messages that already begin with the address or the file are shown as they are. Others,
        // such as "cannot add the checks: ...", come from the copying and get the address in front
        // and the password hidden here.
        result.error = failure.message.rfind(shownAddress, 0) == 0 || failure.message.rfind(file, 0) == 0
                           ? failure.message
                           : shownAddress + ": " + withoutPassword(address, failure.message);
    }
    return result;
}

} // namespace quellary::status
