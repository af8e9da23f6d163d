#include "app/status/history_slugs.h"
#include "app/status/sqlite_history.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace quellary::status {
namespace {

using testkit::ScratchFolder;

constexpr std::int64_t kDay = 86400;
// A Monday noon, UTC; days are numbered from it in these tests.
constexpr std::int64_t kNow = 1'797'249'600;
constexpr std::int64_t kToday = kNow / kDay;

StoredCheck checkAt(const std::string& slug, std::int64_t time, ServerState state,
                    std::optional<double> latency = std::nullopt, std::string reason = {})
{
    StoredCheck check;
    check.slug = slug;
    check.time = time;
    check.localDay = time / kDay;
    check.state = state;
    check.latencySeconds = latency;
    check.reason = std::move(reason);
    check.spanSeconds = 60;
    return check;
}

std::string integrityOf(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
    std::string verdict = "no answer";
    if (sqlite3_step(statement) == SQLITE_ROW)
        verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return verdict;
}

TEST(SqliteHistory, UptimeLeavesOutMaintenanceAndChecksNotDone)
{
    ScratchFolder scratch;
    SqliteHistory history((scratch.path() / "h.db").string(), {});
    std::vector<StoredCheck> checks;
    // Today: 6 up, 1 degraded, 1 partial, 2 down, 5 maintenance, 3 not done: 7 of 10 counted.
    const std::vector<std::pair<ServerState, int>> today{{ServerState::Up, 6},          {ServerState::Degraded, 1},
                                                         {ServerState::Partial, 1},     {ServerState::Down, 2},
                                                         {ServerState::Maintenance, 5}, {ServerState::NotDone, 3}};
    std::int64_t time = kNow - 3600;
    for (const auto& [state, count] : today)
        for (int i = 0; i < count; ++i)
            checks.push_back(checkAt("a", time += 60, state));
    // Ten days ago: 10 down; 40 days ago: 30 up.
    for (int i = 0; i < 10; ++i)
        checks.push_back(checkAt("a", kNow - 10 * kDay + i * 60, ServerState::Down));
    for (int i = 0; i < 30; ++i)
        checks.push_back(checkAt("a", kNow - 40 * kDay + i * 60, ServerState::Up));
    ASSERT_TRUE(history.write(checks).written);

    const HistorySummary summary = history.summary("a", kNow, kToday).value();
    ASSERT_TRUE(summary.uptime[0] && summary.uptime[1] && summary.uptime[2] && summary.uptime[3]);
    EXPECT_DOUBLE_EQ(*summary.uptime[0], 7.0 / 10);           // 24 h
    EXPECT_DOUBLE_EQ(*summary.uptime[1], 7.0 / 10);           // 7 d: today only
    EXPECT_DOUBLE_EQ(*summary.uptime[2], 7.0 / 20);           // 30 d: and the ten down
    EXPECT_DOUBLE_EQ(*summary.uptime[3], 37.0 / 50);          // 90 d: and the thirty up
    ASSERT_EQ(summary.days.size(), 90u);
    EXPECT_EQ(dateOfDay(summary.days.back().day), "2026-12-14");
    EXPECT_DOUBLE_EQ(summary.days.back().uptime.value_or(-1), 0.7);
    EXPECT_EQ(summary.days.back().downSeconds, 3 * 60);
    EXPECT_DOUBLE_EQ(summary.days[79].uptime.value_or(-1), 0.0); // ten days ago
    EXPECT_FALSE(summary.days[80].uptime);                       // nothing that day
    EXPECT_EQ(dateOfDay(summary.days[0].day), "2026-09-16");

    // A server never written, and one with maintenance only, have no uptime at all.
    ASSERT_TRUE(history.write({checkAt("m", kNow - 60, ServerState::Maintenance)}).written);
    for (const std::string slug : {"none", "m"}) {
        const HistorySummary empty = history.summary(slug, kNow, kToday).value();
        for (const auto& uptime : empty.uptime)
            EXPECT_FALSE(uptime) << slug;
        EXPECT_EQ(empty.days.size(), 90u);
    }
}

TEST(SqliteHistory, IncidentsRunFromTheFirstFailureToTheNextSuccess)
{
    ScratchFolder scratch;
    SqliteHistory history((scratch.path() / "h.db").string(), {});
    const std::int64_t t = kNow - 7200;
    ASSERT_TRUE(history
                    .write({checkAt("a", t, ServerState::Up), checkAt("a", t + 60, ServerState::Partial, 0.01, "Game server: refused"),
                            checkAt("a", t + 120, ServerState::Down, {}, "Login server: refused"),
                            checkAt("a", t + 180, ServerState::Maintenance), checkAt("a", t + 240, ServerState::NotDone),
                            checkAt("a", t + 300, ServerState::Degraded, 2.0), checkAt("a", t + 360, ServerState::Down, {}, "later")})
                    .written);
    const std::vector<Incident> incidents = history.incidents("a", 10).value();
    ASSERT_EQ(incidents.size(), 2u);
    EXPECT_EQ(incidents[0].start, t + 360); // newest first, still open
    EXPECT_FALSE(incidents[0].end);
    EXPECT_EQ(incidents[0].reason, "later");
    EXPECT_EQ(incidents[1].start, t + 60);
    EXPECT_EQ(incidents[1].end, t + 300); // maintenance and not done neither end nor break it
    EXPECT_EQ(incidents[1].state, ServerState::Down); // the worst seen
    EXPECT_EQ(incidents[1].reason, "Game server: refused");
    EXPECT_EQ(history.summary("a", kNow, kToday).value().days.back().incidents, 2);
    EXPECT_EQ(history.incidents("a", 1).value().size(), 1u);
}

TEST(SqliteHistory, ResponsesRawAndHourly)
{
    ScratchFolder scratch;
    SqliteHistory history((scratch.path() / "h.db").string(), {});
    const std::int64_t hour = (kNow / 3600 - 2) * 3600;
    ASSERT_TRUE(history
                    .write({checkAt("a", hour + 10, ServerState::Up, 0.010), checkAt("a", hour + 70, ServerState::Up, 0.030),
                            checkAt("a", hour + 130, ServerState::Down),
                            checkAt("a", hour + 3600 + 10, ServerState::Degraded, 1.5)})
                    .written);
    const auto raw = history.responses("a", hour + 60, false).value();
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].time, hour + 70);
    EXPECT_DOUBLE_EQ(raw[0].seconds, 0.030);
    EXPECT_DOUBLE_EQ(raw[1].seconds, 1.5);
    const auto hourly = history.responses("a", hour, true).value();
    ASSERT_EQ(hourly.size(), 2u);
    EXPECT_DOUBLE_EQ(hourly[0].seconds, 0.020);
    EXPECT_EQ(hourly[0].time, hour + 1800);
    EXPECT_DOUBLE_EQ(hourly[1].seconds, 1.5);
    // The newest hour lies no later than its newest check, not in the future at its middle.
    EXPECT_EQ(hourly[1].time, hour + 3600 + 10);
}

TEST(SqliteHistory, PruneKeepsEachKindForItsRetention)
{
    ScratchFolder scratch;
    HistoryRetention retention; // 2 days raw, 14... as configured below
    retention.raw = std::chrono::hours(48);
    retention.hourly = std::chrono::hours(24 * 7);
    retention.daily = std::chrono::hours(24 * 90);
    SqliteHistory history((scratch.path() / "h.db").string(), retention);
    ASSERT_TRUE(history
                    .write({checkAt("a", kNow - 3 * kDay, ServerState::Up, 0.1), checkAt("a", kNow - 8 * kDay, ServerState::Up, 0.1),
                            checkAt("a", kNow - 100 * kDay, ServerState::Down), checkAt("a", kNow - 60, ServerState::Up, 0.1)})
                    .written);
    history.prune(kNow, kToday);
    EXPECT_EQ(history.responses("a", 0, false).value().size(), 1u); // raw: the last minute only
    EXPECT_EQ(history.responses("a", 0, true).value().size(), 2u);  // hourly: 3 days ago and now
    const HistorySummary summary = history.summary("a", kNow, kToday).value();
    EXPECT_DOUBLE_EQ(summary.uptime[3].value_or(-1), 1.0); // the day 100 days ago is gone
    EXPECT_TRUE(history.incidents("a", 10).value().size() == 1u);  // open incidents stay
}

TEST(SqliteHistory, HistoryOutlivesAReopen)
{
    ScratchFolder scratch;
    const std::string file = (scratch.path() / "h.db").string();
    {
        SqliteHistory history(file, {});
        ASSERT_TRUE(history.write({checkAt("a", kNow - 60, ServerState::Down, {}, "x")}).written);
    }
    SqliteHistory history(file, {});
    ASSERT_TRUE(history.write({checkAt("a", kNow, ServerState::Up)}).written);
    EXPECT_DOUBLE_EQ(history.summary("a", kNow, kToday).value().uptime[0].value_or(-1), 0.5);
    const auto incidents = history.incidents("a", 10).value();
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_EQ(incidents[0].end, kNow); // the incident opened before the reopen is closed after it
}

// Runs sql on file through a connection of its own, as another program would.
void runElsewhere(const std::string& file, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

TEST(SqliteHistory, AFailedReadGivesNoneAndSaysWhyNotZeros)
{
    struct Case {
        const char* sql;      // what breaks the database from outside
        bool summaryFails;
        bool responsesFail;
        bool incidentsFail;
    };
    const std::vector<Case> cases{
        {"DROP TABLE daily", true, false, false},
        {"DROP TABLE hourly", true, true, false},
        {"DROP TABLE checks", false, true, false},
        {"DROP TABLE incidents", false, false, true},
        {"DROP TABLE servers", true, true, true},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const std::string file = (scratch.path() / "h.db").string();
        SqliteHistory history(file, {});
        std::vector<std::string> logged;
        history.setLog([&](const std::string& line) { logged.push_back(line); });
        ASSERT_TRUE(history.write({checkAt("a", kNow - 60, ServerState::Down, 0.2, "x")}).written);
        runElsewhere(file, c.sql);
        const auto summary = history.summary("a", kNow, kToday);
        const auto raw = history.responses("a", 0, false);
        const auto hourly = history.responses("a", 0, true);
        const auto incidents = history.incidents("a", 10);
        EXPECT_EQ(!summary, c.summaryFails) << c.sql;
        EXPECT_EQ(!raw || !hourly, c.responsesFail) << c.sql;
        EXPECT_EQ(!incidents, c.incidentsFail) << c.sql;
        if (summary) {
            EXPECT_EQ(summary->days.size(), 90u) << c.sql;
        }
        // Said once, however often it fails: a broken table fails every read of every page.
        for (int i = 0; i < 100; ++i)
            history.summary("a", kNow, kToday), history.responses("a", 0, true), history.incidents("a", 10);
        ASSERT_EQ(logged.size(), 1u) << c.sql;
        EXPECT_EQ(logged[0].rfind("history: cannot read the ", 0), 0u) << logged[0];
        EXPECT_NE(logged[0].find("no such table"), std::string::npos) << logged[0];
    }
}

TEST(SqliteHistory, AFileThatIsNoDatabaseOrCannotBeOpenedIsRefusedWithAClearError)
{
    ScratchFolder scratch;
    const auto garbage = scratch.path() / "garbage.db";
    testkit::writeBytes(garbage, std::string(8192, 'x'));
    const auto damaged = scratch.path() / "damaged.db";
    {
        SqliteHistory history(damaged.string(), {});
        std::vector<StoredCheck> checks;
        for (int i = 0; i < 5000; ++i)
            checks.push_back(checkAt("s" + std::to_string(i % 50), kNow - i * 60, ServerState::Up, 0.01));
        ASSERT_TRUE(history.write(checks).written);
    }
    {
        // Scribble over the middle pages, past the header.
        std::string bytes = testkit::readBytes(damaged);
        ASSERT_GT(bytes.size(), 40000u);
        for (std::size_t i = 12288; i < bytes.size() - 4096; i += 7)
            bytes[i] = static_cast<char>(i * 31);
        testkit::writeBytes(damaged, bytes);
        std::filesystem::remove(damaged.string() + "-wal");
        std::filesystem::remove(damaged.string() + "-shm");
    }
    struct Case {
        std::filesystem::path file;
        std::string words;
    };
    const std::vector<Case> cases{
        {garbage, "file is not a database"},
        {damaged, "damaged"},
        {scratch.path(), "unable to open database file"},              // a folder
        {scratch.path() / "missing" / "h.db", "unable to open database file"},
    };
    for (const Case& c : cases) {
        try {
            SqliteHistory history(c.file.string(), {});
            ADD_FAILURE() << c.file << " was opened";
        } catch (const HistoryOpenError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(c.file.string() + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.words), std::string::npos) << message;
        }
    }
}

TEST(SqliteHistory, AFullDiskWritesNothingAndWritingResumesWithRoom)
{
    ScratchFolder scratch;
    SqliteHistory history((scratch.path() / "h.db").string(), {});
    ASSERT_TRUE(history.write({checkAt("a", kNow - 600, ServerState::Up, 0.01)}).written);
    history.setMaxPages(1); // smaller than the file already is: no page can be added
    std::vector<StoredCheck> batch;
    for (int i = 0; i < 2000; ++i)
        batch.push_back(checkAt("b" + std::to_string(i), kNow - 300, ServerState::Down, {}, std::string(200, 'r')));
    const WriteOutcome full = history.write(batch);
    EXPECT_FALSE(full.written);
    EXPECT_TRUE(full.diskFull) << full.error;
    EXPECT_TRUE(history.incidents("b1", 10).value().empty()); // all or nothing
    history.setMaxPages({});
    EXPECT_TRUE(history.write(batch).written);
    EXPECT_EQ(history.incidents("b1999", 10).value().size(), 1u);
    EXPECT_DOUBLE_EQ(history.summary("a", kNow, kToday).value().uptime[0].value_or(-1), 1.0);
}

TEST(SqliteHistory, KilledWhileWritingLeavesAWholeDatabaseWithEveryBatchItConfirmed)
{
    ScratchFolder scratch;
    const std::string file = (scratch.path() / "h.db").string();
    int confirmations[2];
    ASSERT_EQ(pipe(confirmations), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(confirmations[0]);
        SqliteHistory history(file, {});
        for (std::int64_t batch = 0; batch < 100000; ++batch) {
            std::vector<StoredCheck> checks;
            for (int server = 0; server < 200; ++server)
                checks.push_back(checkAt("s" + std::to_string(server), kNow + batch, ServerState::Up, 0.02));
            if (!history.write(checks).written)
                _exit(3);
            const std::int64_t done = batch + 1;
            if (write(confirmations[1], &done, sizeof done) != sizeof done)
                _exit(4);
        }
        _exit(0);
    }
    close(confirmations[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
    std::int64_t confirmed = 0;
    for (std::int64_t done = 0; read(confirmations[0], &done, sizeof done) == sizeof done;)
        confirmed = done;
    close(confirmations[0]);
    ASSERT_GT(confirmed, 5);

    EXPECT_EQ(integrityOf(file), "ok");
    SqliteHistory history(file, {});
    // Every confirmed batch is there: one raw check per batch and server.
    EXPECT_GE(static_cast<std::int64_t>(history.responses("s199", 0, false).value().size()), confirmed);
}

// The application id and user_version of file, read apart from SqliteHistory.
std::pair<std::int64_t, std::int64_t> marksOf(const std::string& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::pair<std::int64_t, std::int64_t> marks{-1, -1};
    for (auto [sql, into] : {std::pair{"PRAGMA application_id", &marks.first}, std::pair{"PRAGMA user_version", &marks.second}}) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW)
            *into = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return marks;
}

TEST(SqliteHistory, ADatabaseThatIsNotOursIsRefusedAndLeftAsItIs)
{
    struct Case {
        const char* name;
        std::string sql; // what made the file
        std::string words;
    };
    const std::vector<Case> cases{
        {"another program's tables", "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO customers(name) VALUES('x');",
         "not a quellary-status history database (it holds customers)"},
        {"ours beside another's", "CREATE TABLE servers(id INTEGER PRIMARY KEY, slug TEXT); CREATE TABLE orders(id);",
         "(it holds orders)"},
        {"a version mark of another program", "PRAGMA user_version = 99; CREATE TABLE t(x);",
         "not a quellary-status history database (user_version 99)"},
        {"an empty file marked by another program", "PRAGMA application_id = 1234;",
         "not a quellary-status history database (application id 1234)"},
        {"ours from a newer version",
         "PRAGMA application_id = " + std::to_string(SqliteHistory::kApplicationId) +
             "; PRAGMA user_version = 99; CREATE TABLE servers(id);",
         "made by a newer quellary-status (history version 99, this one knows up to "},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const std::string file = (scratch.path() / "other.db").string();
        runElsewhere(file, c.sql.c_str());
        const std::string before = testkit::readBytes(file);
        try {
            SqliteHistory history(file, {});
            ADD_FAILURE() << c.name << ": adopted";
        } catch (const HistoryOpenError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(file + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.words), std::string::npos) << c.name << ": " << message;
            EXPECT_NE(message.find("it was left as it is"), std::string::npos) << message;
        }
        EXPECT_TRUE(testkit::readBytes(file) == before) << c.name << ": the file was changed";
        EXPECT_FALSE(std::filesystem::exists(file + "-wal")) << c.name;
    }
}

TEST(SqliteHistory, AnotherProgramsDatabaseWithItsWriteAheadLogIsLeftAsItIs)
{
    ScratchFolder scratch;
    const std::string made = (scratch.path() / "made.db").string();
    const std::string file = (scratch.path() / "other.db").string();
    // Its tables still in its log: copied while the program that wrote them has it open.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(made.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                                  "CREATE TABLE customers(name TEXT); INSERT INTO customers VALUES('x');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::filesystem::copy_file(made, file);
    std::filesystem::copy_file(made + "-wal", file + "-wal");
    sqlite3_close(other);
    const std::string before = testkit::readBytes(file);
    const std::string logBefore = testkit::readBytes(file + "-wal");
    try {
        SqliteHistory history(file, {});
        ADD_FAILURE() << "adopted";
    } catch (const HistoryOpenError& error) {
        EXPECT_NE(std::string(error.what()).find("(it holds customers)"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(testkit::readBytes(file) == before) << "the file was changed";
    ASSERT_TRUE(std::filesystem::exists(file + "-wal"));
    EXPECT_TRUE(testkit::readBytes(file + "-wal") == logBefore) << "its log was changed";
}

TEST(SqliteHistory, ADatabaseOfTheFirstVersionIsAdoptedMarkedAndKeepsItsHistory)
{
    ScratchFolder scratch;
    const std::string file = (scratch.path() / "old.db").string();
    // As the first version left it: no marks, latencies in whole milliseconds.
    const std::int64_t hour = (kNow / 3600 - 1) * 3600;
    const std::string made =
        "CREATE TABLE servers(id INTEGER PRIMARY KEY, slug TEXT NOT NULL UNIQUE);"
        "CREATE TABLE checks(server INTEGER NOT NULL, time INTEGER NOT NULL, state INTEGER NOT NULL,"
        " latency_ms INTEGER, PRIMARY KEY(server, time)) WITHOUT ROWID;"
        "CREATE TABLE hourly(server INTEGER NOT NULL, hour INTEGER NOT NULL, up INTEGER NOT NULL,"
        " degraded INTEGER NOT NULL, partial INTEGER NOT NULL, down INTEGER NOT NULL, maintenance INTEGER NOT NULL,"
        " not_done INTEGER NOT NULL, latency_sum_ms INTEGER NOT NULL, latency_count INTEGER NOT NULL,"
        " PRIMARY KEY(server, hour)) WITHOUT ROWID;"
        "CREATE TABLE daily(server INTEGER NOT NULL, day INTEGER NOT NULL, up INTEGER NOT NULL,"
        " degraded INTEGER NOT NULL, partial INTEGER NOT NULL, down INTEGER NOT NULL, maintenance INTEGER NOT NULL,"
        " not_done INTEGER NOT NULL, down_seconds INTEGER NOT NULL, incidents INTEGER NOT NULL,"
        " PRIMARY KEY(server, day)) WITHOUT ROWID;"
        "CREATE TABLE incidents(id INTEGER PRIMARY KEY, server INTEGER NOT NULL, start INTEGER NOT NULL,"
        " end INTEGER, state INTEGER NOT NULL, reason TEXT NOT NULL);"
        "CREATE INDEX incidents_by_server ON incidents(server, start);"
        "INSERT INTO servers VALUES(1, 'aden');"
        "INSERT INTO checks VALUES(1, " + std::to_string(hour + 10) + ", 1, 12);"
        "INSERT INTO checks VALUES(1, " + std::to_string(hour + 70) + ", 1, 30);"
        "INSERT INTO hourly VALUES(1, " + std::to_string(hour / 3600) + ", 2, 0, 0, 0, 0, 0, 42, 2);"
        "INSERT INTO daily VALUES(1, " + std::to_string(kToday) + ", 2, 0, 0, 0, 0, 0, 0, 0);";
    runElsewhere(file, made.c_str());
    EXPECT_EQ(marksOf(file), (std::pair<std::int64_t, std::int64_t>{0, 0}));
    {
        SqliteHistory history(file, {});
        const auto raw = history.responses("aden", 0, false).value();
        ASSERT_EQ(raw.size(), 2u);
        EXPECT_DOUBLE_EQ(raw[0].seconds, 0.012);
        EXPECT_DOUBLE_EQ(raw[1].seconds, 0.030);
        const auto hourly = history.responses("aden", 0, true).value();
        ASSERT_EQ(hourly.size(), 1u);
        EXPECT_DOUBLE_EQ(hourly[0].seconds, 0.021);
        EXPECT_DOUBLE_EQ(history.summary("aden", kNow, kToday).value().uptime[1].value_or(-1), 1.0);
        // And goes on from there, with microseconds.
        ASSERT_TRUE(history.write({checkAt("aden", hour + 130, ServerState::Up, 0.000452)}).written);
        EXPECT_DOUBLE_EQ(history.responses("aden", hour + 100, false).value().at(0).seconds, 0.000452);
    }
    EXPECT_EQ(marksOf(file), (std::pair<std::int64_t, std::int64_t>{SqliteHistory::kApplicationId,
                                                                     SqliteHistory::kSchemaVersion}));
    // Opened again, it is taken as it is.
    SqliteHistory again(file, {});
    EXPECT_EQ(again.responses("aden", 0, false).value().size(), 3u);
}

TEST(SqliteHistory, LatencyIsKeptToTheMicrosecond)
{
    ScratchFolder scratch;
    SqliteHistory history((scratch.path() / "h.db").string(), {});
    const std::int64_t hour = (kNow / 3600 - 1) * 3600;
    ASSERT_TRUE(history
                    .write({checkAt("a", hour + 10, ServerState::Up, 0.000452), checkAt("a", hour + 70, ServerState::Up, 0.000998),
                            checkAt("a", hour + 130, ServerState::Up, 0.0000004)})
                    .written);
    const auto raw = history.responses("a", 0, false).value();
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_NEAR(raw[0].seconds, 0.000452, 1e-9);
    EXPECT_NEAR(raw[1].seconds, 0.000998, 1e-9);
    EXPECT_NEAR(raw[2].seconds, 0.0, 1e-9); // below a microsecond
    const auto hourly = history.responses("a", 0, true).value();
    ASSERT_EQ(hourly.size(), 1u);
    EXPECT_NEAR(hourly[0].seconds, (0.000452 + 0.000998) / 3, 1e-9);
}

TEST(SqliteHistory, ACheckWrittenTwiceIsCountedOnce)
{
    ScratchFolder scratch;
    const std::string file = (scratch.path() / "h.db").string();
    {
        SqliteHistory history(file, {});
        // The same second again: in the same batch, in a later one, and after a restart.
        ASSERT_TRUE(history.write({checkAt("a", kNow - 120, ServerState::Up), checkAt("a", kNow - 60, ServerState::Down),
                                   checkAt("a", kNow - 60, ServerState::Down)})
                        .written);
        ASSERT_TRUE(history.write({checkAt("a", kNow - 60, ServerState::Down)}).written);
    }
    SqliteHistory history(file, {});
    ASSERT_TRUE(history.write({checkAt("a", kNow - 60, ServerState::Up), checkAt("a", kNow, ServerState::Up)}).written);
    const HistorySummary summary = history.summary("a", kNow, kToday).value();
    EXPECT_DOUBLE_EQ(summary.uptime[0].value_or(-1), 2.0 / 3); // from the hourly sums
    EXPECT_DOUBLE_EQ(summary.days.back().uptime.value_or(-1), 2.0 / 3); // from the daily ones
    EXPECT_EQ(summary.days.back().downSeconds, 60);
    EXPECT_EQ(summary.days.back().incidents, 1);
    const auto incidents = history.incidents("a", 10).value();
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_EQ(incidents[0].end, kNow);
}

TEST(SqliteHistory, OneInstanceAtATimeHoldsADatabaseAndAKilledOneLetsItGo)
{
    ScratchFolder scratch;
    const std::string file = (scratch.path() / "h.db").string();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        try {
            SqliteHistory history(file, {});
            const char opened = 'o';
            if (write(ready[1], &opened, 1) != 1)
                _exit(4);
            for (int i = 0; i < 3000; ++i) // at most a minute, killed long before
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } catch (...) {
        }
        _exit(3);
    }
    close(ready[1]);
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    close(ready[0]);

    // Another process holds it: refused, however often.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            SqliteHistory second(file, {});
            ADD_FAILURE() << "a second instance opened the database";
        } catch (const HistoryOpenError& error) {
            EXPECT_EQ(std::string(error.what()), file + ": another quellary-status uses this database (one at a time only)");
        }
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    {
        SqliteHistory first(file, {});
        ASSERT_TRUE(first.write({checkAt("a", kNow, ServerState::Up)}).written);
        // In this process too, a second opening is refused while the first lives...
        EXPECT_THROW(SqliteHistory(file, {}), HistoryOpenError);
        EXPECT_EQ(first.summary("a", kNow, kToday).value().days.back().uptime, 1.0); // and the first goes on
    }
    // ...and taken once it has closed.
    SqliteHistory after(file, {});
    EXPECT_EQ(after.summary("a", kNow, kToday).value().days.back().uptime, 1.0);
}

TEST(SqliteHistory, ReadsGoOnWhileAWriteWaitsForAnotherProgramsLock)
{
    ScratchFolder scratch;
    const std::string file = (scratch.path() / "h.db").string();
    SqliteHistory history(file, {});
    ASSERT_TRUE(history.write({checkAt("a", kNow - 60, ServerState::Up, 0.01)}).written);

    // Another program takes the write lock and keeps it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE servers SET slug = slug;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::atomic<bool> writeDone{false};
    WriteOutcome outcome;
    std::thread writer([&] {
        outcome = history.write({checkAt("a", kNow, ServerState::Down)});
        writeDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the writer is waiting by now

    // Several readers at once, none waiting for the writer.
    std::vector<std::thread> readers;
    std::atomic<int> good{0};
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            for (int n = 0; n < 20; ++n) {
                const auto summary = history.summary("a", kNow, kToday);
                const auto responses = history.responses("a", 0, false);
                const auto incidents = history.incidents("a", 10);
                if (summary && summary->uptime[0] == 1.0 && responses && responses->size() == 1 && incidents &&
                    incidents->empty())
                    ++good;
            }
        });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_FALSE(writeDone) << "the reads waited for the write";
    EXPECT_EQ(good, 80);

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    writer.join();
    EXPECT_TRUE(outcome.written) << outcome.error;
    EXPECT_DOUBLE_EQ(history.summary("a", kNow, kToday).value().uptime[0].value_or(-1), 0.5);
}

StatusConfig configWith(const std::vector<WatchedServer>& servers)
{
    StatusConfig config;
    config.servers = servers;
    settleSlugsWithoutHistory(config);
    return config;
}

TEST(SqliteHistory, ARemovedServersHistoryPassesToNoOtherAcrossRestarts)
{
    ScratchFolder scratch;
    const std::string file = (scratch.path() / "h.db").string();
    const WatchedServer europe{"Main", "10.0.0.1", "EU", {}, {}, {}};
    const WatchedServer america{"Main", "10.0.0.2", "US", {}, {}, {}};
    std::string americaSlug;
    {
        SqliteHistory history(file, {});
        StatusConfig config = configWith({europe, america});
        const auto owners = settleSlugsWithHistory(config, history);
        ASSERT_TRUE(owners);
        ASSERT_TRUE(history.rememberSlugs(*owners));
        americaSlug = config.servers[1].slug;
        // Europe is always down, America always up.
        ASSERT_TRUE(history.write({checkAt(config.servers[0].slug, kNow - 120, ServerState::Down),
                                   checkAt(americaSlug, kNow - 120, ServerState::Up)})
                        .written);
    }
    SqliteHistory history(file, {});
    StatusConfig config = configWith({america}); // Europe removed
    EXPECT_EQ(config.servers[0].slug, "main");   // from the configuration alone it would take Europe's
    const auto owners = settleSlugsWithHistory(config, history);
    ASSERT_TRUE(owners);
    EXPECT_EQ(config.servers[0].slug, americaSlug);
    EXPECT_DOUBLE_EQ(history.summary(config.servers[0].slug, kNow, kToday).value().uptime[0].value_or(-1), 1.0);

    const auto records = history.slugRecords().value();
    ASSERT_EQ(records.size(), 2u);
    for (const SlugRecord& record : records) {
        ASSERT_TRUE(record.owner) << record.slug;
        EXPECT_EQ(record.owner->group, record.slug == americaSlug ? "US" : "EU");
    }
}

} // namespace
} // namespace quellary::status
