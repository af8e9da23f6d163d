// An SQLite history copied into PostgreSQL reads the same there, however often it is copied.
#include "app/status/history_import.h"
#include "app/status/postgres_history.h"
#include "app/status/sqlite_history.h"

#include "tests/status/history_checks.h"
#include "tests/support/postgres_server.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace quellary::status {
namespace {

using namespace history_checks;

// Every read of slug, as text: what the pages would show of it.
std::string everythingOf(HistoryStore& history, const std::string& slug)
{
    // The text form lets one string comparison cover every read, and a mismatch prints both
    // histories side by side. The numbers go through stream formatting, so doubles written
    // directly are compared to six significant digits.
    std::ostringstream out;
    const auto summary = history.summary(slug, kNow, kToday);
    // A failed read becomes text of its own, so it cannot look like an empty history.
    if (!summary)
        return "summary failed";
    // A dash marks a window without counted checks, which differs from an uptime of zero, written
    // as 0.000000.
    for (const auto& uptime : summary->uptime)
        out << (uptime ? std::to_string(*uptime) : "-") << " ";
    // The summary has an entry for each day of its range. Days without a counted check are left
    // out here to keep the text short.
    for (const DaySummary& day : summary->days)
        if (day.uptime)
            out << "\nday " << day.day << " " << *day.uptime << " " << day.incidents << " " << day.downSeconds;
    // Starting from time 0 asks for all that is kept, first the raw checks and then the hourly
    // averages.
    for (const bool hourly : {false, true}) {
        const auto points = history.responses(slug, 0, hourly);
        if (!points)
            return "responses failed";
        for (const ResponsePoint& point : *points)
            out << "\n" << (hourly ? "hour " : "check ") << point.time << " " << point.seconds;
    }
    // In fill each Partial check of giran is followed by a Degraded one that ends the incident, 45
    // times a day on four days. Up to 180 incidents can exist, and this limit compares the newest
    // hundred.
    const auto incidents = history.incidents(slug, 100);
    if (!incidents)
        return "incidents failed";
    for (const Incident& incident : *incidents)
        out << "\nincident " << incident.start << " " << (incident.end ? std::to_string(*incident.end) : "-") << " "
            << static_cast<int>(incident.state) << " " << incident.reason;
    return out.str();
}

std::string ownersOf(HistoryStore& history)
{
    std::vector<std::string> lines;
    const auto records = history.slugRecords();
    if (!records)
        return "slug records failed";
    for (const SlugRecord& record : *records)
        lines.push_back(record.slug + (record.owner ? " " + record.owner->name + "/" + record.owner->group + "/" +
                                                          record.owner->host
                                                    : std::string(" -")));
    // Sorting keeps the comparison from depending on the order in which a store lists its slugs.
    std::sort(lines.begin(), lines.end());
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\n";
    return joined;
}

// Two servers over 40 days: raw checks of the last two days only, hours and days from before.
void fill(SqliteHistory& history)
{
    std::vector<StoredCheck> checks;
    // The oldest day comes first, so each server's checks are written in time order, and a success
    // closes the failures before it.
    for (const std::int64_t daysAgo : {40, 10, 1, 0})
        for (int i = 0; i < 90; ++i) {
            // Each day gets 90 checks a minute apart, from three hours before the hour of kNow to
            // 91 minutes before it.
            const std::int64_t time = kNow - daysAgo * kDay - 3 * 3600 + i * 60;
            // Minutes 25 to 29, 55 to 59 and 85 to 89 fail. The first two runs end at the next
            // minute, the third only at the first check of the next day in the list.
            const bool failing = i % 30 >= 25;
            // The times climb by 0.1 ms from one check to the next, so a point that is lost or
            // misplaced changes the text.
            checks.push_back(checkAt("aden", time, failing ? ServerState::Down : ServerState::Up,
                                     failing ? std::nullopt : std::optional<double>(0.010 + i * 0.0001),
                                     failing ? "Login server: refused" : ""));
            checks.push_back(checkAt("giran", time, i % 2 ? ServerState::Degraded : ServerState::Partial, 1.5));
        }
    // No success follows minutes 85 to 89 of the last day, so this check continues that incident
    // instead of opening another.
    checks.push_back(checkAt("aden", kNow, ServerState::Down, {}, "Login server: timed out")); // still open
    // A failed ASSERT leaves only this function. The calling test goes on.
    ASSERT_TRUE(history.write(checks).written);
    // One slug has an owner and one has none, so the import must carry both forms.
    ASSERT_TRUE(history.rememberSlugs({{"aden", SlugOwner{"Aden", "Europe", "10.0.0.1"}}, {"giran", std::nullopt}}));
    HistoryRetention retention;
    retention.raw = std::chrono::hours(48);
    history.setRetention(retention);
    // Pruning comes after the write, so the hourly and daily sums already include the old checks
    // when their raw rows go. The checks from 10 and 40 days ago exceed 48 hours, while
    // yesterday's oldest is 27 hours old and stays.
    history.prune(kNow, kToday);
}

TEST(HistoryImport, AnSqliteHistoryReadsTheSameInPostgresAndASecondImportAddsNothing)
{
    // Folder and server are declared first, so they are destroyed after the stores that use them.
    testkit::ScratchFolder scratch;
    testkit::PostgresServer server;
    const std::string file = (scratch.path() / "history.sqlite").string();
    const std::string uri = server.freshDatabase();
    std::string expected, expectedOwners;
    {
        // The inner scope closes this store before the import opens the same file.
        SqliteHistory history(file, {}, "lab");
        fill(history);
        expected = everythingOf(history, "aden") + "\n--\n" + everythingOf(history, "giran");
        expectedOwners = ownersOf(history);
    }
    // Two histories without hours or incidents would match too easily, so the source must show
    // both.
    ASSERT_NE(expected.find("hour "), std::string::npos);
    ASSERT_NE(expected.find("incident "), std::string::npos);

    std::vector<std::string> progress;
    const ImportResult first = importSqliteHistory(file, uri, "lab", [&](const std::string& line) { progress.push_back(line); });
    ASSERT_TRUE(first.done) << first.error;
    EXPECT_EQ(first.added.servers, 2);
    // The target starts empty, so whatever was read has to be added. A difference would mean that
    // rows were dropped on the way.
    EXPECT_EQ(first.added.checks, first.read.checks);
    EXPECT_GT(first.read.checks, 0);
    EXPECT_EQ(first.added.hours, first.read.hours);
    EXPECT_EQ(first.added.days, first.read.days);
    EXPECT_EQ(first.added.incidents, first.read.incidents);
    // The progress lines must include one that reports all checks as copied.
    EXPECT_NE(std::find(progress.begin(), progress.end(),
                        "checks: " + std::to_string(first.read.checks) + " of " + std::to_string(first.read.checks)),
              progress.end());
    {
        PostgresHistory history(uri, {}, "lab");
        EXPECT_EQ(everythingOf(history, "aden") + "\n--\n" + everythingOf(history, "giran"), expected);
        EXPECT_EQ(ownersOf(history), expectedOwners);
    }

    // The callback for progress is optional and left out here.
    const ImportResult second = importSqliteHistory(file, uri, "lab");
    ASSERT_TRUE(second.done) << second.error;
    // One sum stands for all five counts: a repeated import may not add a row of any kind.
    EXPECT_EQ(second.added.servers + second.added.checks + second.added.hours + second.added.days +
                  second.added.incidents,
              0);
    PostgresHistory history(uri, {}, "lab");
    EXPECT_EQ(everythingOf(history, "aden") + "\n--\n" + everythingOf(history, "giran"), expected);
    // And the instance goes on from there.
    ASSERT_TRUE(history.write({checkAt("aden", kNow + 60, ServerState::Up, 0.02)}).written);
    // The incident that fill left open came over as open, so the first success written after the
    // import ends it.
    EXPECT_EQ(history.incidents("aden", 1).value().at(0).end, kNow + 60);
}

TEST(HistoryImport, WhatCannotBeImportedSaysWhyAndAddsNothing)
{
    testkit::ScratchFolder scratch;
    testkit::PostgresServer server;
    const std::string file = (scratch.path() / "history.sqlite").string();
    {
        // A sound source file, for the cases where the database is at fault.
        SqliteHistory history(file, {}, "lab");
        ASSERT_TRUE(history.write({checkAt("aden", kNow, ServerState::Up, 0.01)}).written);
    }
    // The server names its databases test_1, test_2 and so on in the order they are asked for.
    // This one is test_1, and the table of another program goes into it.
    const std::string foreign = server.freshDatabase();
    server.psql("CREATE TABLE customers(id integer)", "test_1");
    // A file long enough to hold database pages, but without the header that SQLite expects at its
    // start.
    testkit::writeBytes(scratch.path() / "garbage.sqlite", std::string(8192, 'g'));
    struct Case {
        std::string file;
        std::string address;
        std::string words;
    };
    std::string withPassword = server.uri("missing");
    // The 9 is the length of "quellary@". If the address lacked that text, replace would throw
    // instead of leaving the password out.
    withPassword.replace(withPassword.find("quellary@"), 9, "quellary:s3cret@");
    // Elements of a braced list are evaluated from left to right, so the first three cases get
    // test_2, test_3 and test_4. The check at the end of the test relies on these numbers.
    const std::vector<Case> cases{
        {(scratch.path() / "garbage.sqlite").string(), server.freshDatabase(), "file is not a database"},
        {(scratch.path() / "missing" / "h.sqlite").string(), server.freshDatabase(), "no such file"},
        {(scratch.path() / "histroy.sqlite").string(), server.freshDatabase(), "histroy.sqlite: no such file"},
        {file, foreign, "not a quellary-status history database (it holds customers)"},
        {file, withPassword, "database \"missing\" does not exist"},
    };
    for (const Case& c : cases) {
        const ImportResult result = importSqliteHistory(c.file, c.address, "lab");
        EXPECT_FALSE(result.done) << c.file;
        EXPECT_NE(result.error.find(c.words), std::string::npos) << result.error;
        // The error quotes the database's own words but may not repeat the password from the
        // address.
        EXPECT_EQ(result.error.find("s3cret"), std::string::npos) << result.error;
    }
    // Opening a missing file with SQLite's defaults creates it, so a mistyped name must be refused
    // without leaving an empty file.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "histroy.sqlite"));
    // These belong to the garbage file and the mistyped name. A source that cannot be read must
    // leave the target without even the tables.
    for (const char* database : {"test_2", "test_4"})
        EXPECT_EQ(server.psql("SELECT count(*) FROM pg_tables WHERE tablename = 'checks'", database), "0") << database;
}

} // namespace
} // namespace quellary::status
