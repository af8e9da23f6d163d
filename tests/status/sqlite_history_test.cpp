/*
 * Tests SqliteHistory against real files: what it refuses to open, what survives a full disk or a
 * kill, how it upgrades an old file and how it shares one with other connections. Most tests write
 * checks through SqliteHistory and read them back, while the helpers look at the file through
 * plain SQLite connections, so a verdict does not rest on the class under test alone. The tests
 * that kill a process fork first and open the database in the child afterwards, with a pipe
 * telling the parent how far the child got.
 */
#include "app/status/sqlite_history.h"

#include "tests/status/history_checks.h"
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
using namespace history_checks;

// Asks SQLite itself to check the whole file, through a read-only connection. A sound database
// answers with the single row "ok"; if no row comes, the result stays "no answer", so a file that
// cannot be read does not pass.
std::string integrityOf(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
    std::string verdict = "no answer";
    // The text belongs to the statement and must be copied before sqlite3_finalize.
    if (sqlite3_step(statement) == SQLITE_ROW)
        verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return verdict;
}

// Runs sql on file through a connection of its own, as another program would.
void runElsewhere(const std::string& file, const char* sql)
{
    sqlite3* db = nullptr;
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

TEST(SqliteHistory, AFileThatIsNoDatabaseOrCannotBeOpenedIsRefusedWithAClearError)
{
    ScratchFolder scratch;
    const auto garbage = scratch.path() / "garbage.db";
    // Long enough to be a database, but without the header SQLite looks for.
    testkit::writeBytes(garbage, std::string(8192, 'x'));
    const auto damaged = scratch.path() / "damaged.db";
    {
        // The inner block closes the history before its file is scribbled over.
        SqliteHistory history(damaged.string(), {});
        std::vector<StoredCheck> checks;
        // 50 servers with 100 checks each, one a minute, to make the file large enough to damage
        // in the middle.
        for (int i = 0; i < 5000; ++i)
            checks.push_back(checkAt("s" + std::to_string(i % 50), kNow - i * 60, ServerState::Up, 0.01));
        ASSERT_TRUE(history.write(checks).written);
    }
    {
        // Scribble over the middle pages, past the header.
        std::string bytes = testkit::readBytes(damaged);
        ASSERT_GT(bytes.size(), 40000u);
        // The first 12288 and the last 4096 bytes stay whole. The header still says SQLite, so
        // this case reaches the "damaged" message instead of "file is not a database".
        for (std::size_t i = 12288; i < bytes.size() - 4096; i += 7)
            bytes[i] = static_cast<char>(i * 31);
        testkit::writeBytes(damaged, bytes);
        // A leftover log could supply good copies of the damaged pages. Removing a file that is
        // not there is no error.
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
            // The constructor has to throw; getting past it is the failure. An exception of
            // another type is not caught here and fails the test as well.
            SqliteHistory history(c.file.string(), {});
            ADD_FAILURE() << c.file << " was opened";
        } catch (const HistoryOpenError& error) {
            const std::string message = error.what();
            // Searching backwards from position 0 can match just at the start, so the message must
            // begin with the file's path.
            EXPECT_EQ(message.rfind(c.file.string() + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.words), std::string::npos) << message;
        }
    }
}

TEST(SqliteHistory, AFullDiskWritesNothingAndWritingResumesWithRoom)
{
    ScratchFolder scratch;
    SqliteHistory history((scratch.path() / "h.db").string(), {});
    // A check from before the disk fills up, read again at the end to show that the failed write
    // did not harm it.
    ASSERT_TRUE(history.write({checkAt("a", kNow - 600, ServerState::Up, 0.01)}).written);
    history.setMaxPages(1); // smaller than the file already is: no page can be added
    std::vector<StoredCheck> batch;
    // 2000 servers with a reason of 200 bytes each come to 400000 bytes of reasons alone, far more
    // than free space in the existing pages could take.
    for (int i = 0; i < 2000; ++i)
        batch.push_back(checkAt("b" + std::to_string(i), kNow - 300, ServerState::Down, {}, std::string(200, 'r')));
    const WriteOutcome full = history.write(batch);
    EXPECT_FALSE(full.written);
    EXPECT_TRUE(full.diskFull) << full.error;
    EXPECT_TRUE(history.incidents("b1", 10).value().empty()); // all or nothing
    history.setMaxPages({});
    // The very same batch again: had the failed write left parts behind, they would now meet their
    // own duplicates.
    EXPECT_TRUE(history.write(batch).written);
    // b1999 is the last server of the batch, so its one incident shows that the write got to the
    // end.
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
        // Opened after the fork, because an SQLite connection must not be carried from one process
        // into another.
        SqliteHistory history(file, {});
        for (std::int64_t batch = 0; batch < 100000; ++batch) {
            // A batch is one check for each of 200 servers in the same second; the next batch is a
            // second later, so no check repeats a server and time.
            std::vector<StoredCheck> checks;
            for (int server = 0; server < 200; ++server)
                checks.push_back(checkAt("s" + std::to_string(server), kNow + batch, ServerState::Up, 0.02));
            if (!history.write(checks).written)
                _exit(3);
            // Sent after write() has returned, so the parent never counts a batch that was not
            // reported as written.
            const std::int64_t done = batch + 1;
            // Pipes take writes this small whole or not at all, so the kill cannot leave half a
            // number.
            if (write(confirmations[1], &done, sizeof done) != sizeof done)
                _exit(4);
        }
        _exit(0);
    }
    // Without this the reading loop below would never meet end of file.
    close(confirmations[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Tells the kill from a child that left by itself through one of its _exit calls.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
    std::int64_t confirmed = 0;
    // What the child sent before it died is still in the pipe. The numbers rise, so the last one
    // read is the count of confirmed batches.
    for (std::int64_t done = 0; read(confirmations[0], &done, sizeof done) == sizeof done;)
        confirmed = done;
    close(confirmations[0]);
    // With next to nothing written, the checks below would prove little.
    ASSERT_GT(confirmed, 5);

    // Comes before SqliteHistory opens the file, so it judges what the kill left and not what a
    // later opening may have changed.
    EXPECT_EQ(integrityOf(file), "ok");
    SqliteHistory history(file, {});
    // Every confirmed batch is there: one raw check per batch and server.
    EXPECT_GE(static_cast<std::int64_t>(history.responses("s199", 0, false).value().size()), confirmed);
}

// What sql gives on file, read apart from SqliteHistory: "a b; c d; ".
std::string rowsOf(const std::string& file, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    std::string rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // The space goes before each column but the first. The sql must give no NULL, for which
        // sqlite3_column_text returns a null pointer.
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            rows += std::string(column ? " " : "") + reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        rows += "; ";
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// The application id and user_version of file, read apart from SqliteHistory.
std::pair<std::int64_t, std::int64_t> marksOf(const std::string& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // SQLite reports 0 for a mark that was never set, so -1 is left to mean that no answer came.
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
    // The cases differ in what gives the file away: foreign tables, a foreign table beside one of
    // ours, a foreign version or application id, and our own id with a version that is too new.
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
    // A folder per case, so no file or log of one case is there for the next.
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const std::string file = (scratch.path() / "other.db").string();
        runElsewhere(file, c.sql.c_str());
        // Read after runElsewhere has closed its connection, so these are the final bytes to
        // compare with.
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
        // Compared inside EXPECT_TRUE, which keeps a failure from printing two binary files.
        EXPECT_TRUE(testkit::readBytes(file) == before) << c.name << ": the file was changed";
        // A log beside the file would show that the refused opening had begun to work on it.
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
    // Without automatic checkpoints the tables stay in the -wal file, and the main file does not
    // hold them yet.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                                  "CREATE TABLE customers(name TEXT); INSERT INTO customers VALUES('x');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Both copies must be made before sqlite3_close: closing the last connection moves the log
    // into the main file and deletes it.
    std::filesystem::copy_file(made, file);
    std::filesystem::copy_file(made + "-wal", file + "-wal");
    sqlite3_close(other);
    const std::string before = testkit::readBytes(file);
    const std::string logBefore = testkit::readBytes(file + "-wal");
    try {
        SqliteHistory history(file, {});
        ADD_FAILURE() << "adopted";
    } catch (const HistoryOpenError& error) {
        // The name customers is still in the log alone, so the refusal can name it just by reading
        // the log too.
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
    // The hourly row has to agree with the two checks: both up, latencies 12 + 30 = 42, count 2.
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
    // Makes sure that the starting point really has no marks, or the comparison after the upgrade
    // would say nothing.
    EXPECT_EQ(marksOf(file), (std::pair<std::int64_t, std::int64_t>{0, 0}));
    {
        // This opening upgrades the file. The old checks carry no location, and the count by name
        // at the end shows them filed under the one given here.
        SqliteHistory history(file, {}, "frankfurt");
        const auto raw = history.responses("aden", 0, false).value();
        ASSERT_EQ(raw.size(), 2u);
        // 12 whole milliseconds from the old column come back as seconds.
        EXPECT_DOUBLE_EQ(raw[0].seconds, 0.012);
        EXPECT_DOUBLE_EQ(raw[1].seconds, 0.030);
        const auto hourly = history.responses("aden", 0, true).value();
        ASSERT_EQ(hourly.size(), 1u);
        // 42 ms over 2 checks is an average of 21 ms.
        EXPECT_DOUBLE_EQ(hourly[0].seconds, 0.021);
        EXPECT_DOUBLE_EQ(history.summary("aden", kNow, kToday).value().uptime[1].value_or(-1), 1.0);
        // And goes on from there, with microseconds.
        ASSERT_TRUE(history.write({checkAt("aden", hour + 130, ServerState::Up, 0.000452)}).written);
        // Starting at hour + 100 leaves out the checks at 10 and 70, so the first result is the
        // new one.
        EXPECT_DOUBLE_EQ(history.responses("aden", hour + 100, false).value().at(0).seconds, 0.000452);
    }
    EXPECT_EQ(marksOf(file), (std::pair<std::int64_t, std::int64_t>{SqliteHistory::kApplicationId,
                                                                     SqliteHistory::kSchemaVersion}));
    // Opened again, it is taken as it is: the checks from before are the upgrading instance's.
    SqliteHistory again(file, {}, "lisbon");
    ASSERT_TRUE(again.write({checkAt("aden", hour + 190, ServerState::Up, 0.001)}).written);
    // Two checks from the old file and one from each of the two openings.
    EXPECT_EQ(again.responses("aden", 0, false).value().size(), 4u);
    // The join finds a name for all four checks: the two old ones and the first new one count as
    // frankfurt, and the one written by the second opening as lisbon.
    EXPECT_EQ(rowsOf(file, "SELECT name, count(*) FROM checks JOIN locations ON locations.id = checks.location "
                           "GROUP BY name ORDER BY name"),
              "frankfurt 3; lisbon 1; ");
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
            // Sent once the constructor has returned, so the parent goes on when the child really
            // holds the database.
            const char opened = 'o';
            if (write(ready[1], &opened, 1) != 1)
                _exit(4);
            for (int i = 0; i < 3000; ++i) // at most a minute, killed long before
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } catch (...) {
        }
        // Also reached when the opening throws. The pipe then closes without a byte, and the
        // parent's read returns 0 instead of 1.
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
    // Waits until the child is really gone; before that it could still hold the database, and the
    // opening below would be refused.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    {
        SqliteHistory first(file, {});
        ASSERT_TRUE(first.write({checkAt("a", kNow, ServerState::Up)}).written);
        // In this process too, a second opening is refused while the first lives...
        EXPECT_THROW(SqliteHistory(file, {}), HistoryOpenError);
        // The refused opening ran in the same process on the same file, so this shows that its
        // clean-up took nothing away from the first.
        EXPECT_EQ(first.summary("a", kNow, kToday).value().days.back().uptime, 1.0); // and the first goes on
    }
    // ...and taken once it has closed.
    SqliteHistory after(file, {});
    // Finds the check the first instance wrote, so closing lost nothing.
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
    // BEGIN IMMEDIATE takes the write lock at once, and the update changes no value, so the
    // history keeps its content while others cannot write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE servers SET slug = slug;", nullptr, nullptr, nullptr), SQLITE_OK);
    // Atomic because the test reads it while the writer runs. outcome is a plain object and may be
    // read after the join only.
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
                // The expected values are those from before the waiting write: one check that was
                // up, one response time, no incident. A reader that saw part of the new check
                // would not be counted.
                const auto summary = history.summary("a", kNow, kToday);
                const auto responses = history.responses("a", 0, false);
                const auto incidents = history.incidents("a", 10);
                if (summary && summary->uptime[0] == 1.0 && responses && responses->size() == 1 && incidents &&
                    incidents->empty())
                    ++good;
            }
        });
    // All reads must have ended before writeDone is looked at, or the check would not show that
    // they finished while the write still waited.
    for (std::thread& reader : readers)
        reader.join();
    // Also fails if write() gives up before the reads are through, since writeDone is set whatever
    // the outcome.
    EXPECT_FALSE(writeDone) << "the reads waited for the write";
    // Four readers with 20 rounds each.
    EXPECT_EQ(good, 80);

    // Lets go of the lock the writer is waiting for. It has to come before the join, because the
    // writer could not succeed while the lock is held.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    writer.join();
    EXPECT_TRUE(outcome.written) << outcome.error;
    // One check up and one down: the delayed write arrived and counts for half.
    EXPECT_DOUBLE_EQ(history.summary("a", kNow, kToday).value().uptime[0].value_or(-1), 0.5);
}


} // namespace
} // namespace quellary::status
