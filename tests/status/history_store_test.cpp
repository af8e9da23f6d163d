// What every history store does alike, run against each: SQLite and PostgreSQL.
#include "app/status/history_slugs.h"
#include "app/status/postgres_history.h"
#include "app/status/sqlite_history.h"

#include "tests/status/history_checks.h"
#include "tests/support/postgres_server.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace quellary::status {
namespace {

using namespace history_checks;

// A file of its own.
class SqliteStore {
public:
    // Part of the engine's own error text, which the test of failed reads looks for in the log
    // through TypeParam.
    static constexpr const char* kMissingTable = "no such table";

    // Both store classes offer the same members, so each test body compiles against either. Until
    // renew is called, every open reaches the same file, which is how the tests imitate a restart.
    std::unique_ptr<SqliteHistory> open(HistoryRetention retention = {})
    {
        return std::make_unique<SqliteHistory>(file(), retention, "here");
    }
    // A new empty database from now on.
    void renew() { ++m_files; }
    // Takes table away as another program would.
    void dropElsewhere(const std::string& table)
    {
        // A separate connection makes the change behind the back of the open store.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
        // EXPECT rather than ASSERT, so that the connection is closed even when the statement
        // fails.
        EXPECT_EQ(sqlite3_exec(db, ("DROP TABLE " + table).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

private:
    // The number is part of the name: h0.db at first, h1.db after one renew.
    std::string file() const { return (m_scratch.path() / ("h" + std::to_string(m_files) + ".db")).string(); }

    testkit::ScratchFolder m_scratch;
    int m_files = 0;
};

// A database of its own in the test's own server.
class PostgresStore {
public:
    static constexpr const char* kMissingTable = "does not exist";

    std::unique_ptr<PostgresHistory> open(HistoryRetention retention = {})
    {
        return std::make_unique<PostgresHistory>(m_uri, retention, "here");
    }
    // Later calls of open use the new database, since open reads the address each time.
    void renew() { m_uri = m_server.freshDatabase(); }
    void dropElsewhere(const std::string& table)
    {
        // CASCADE also removes constraints that refer to the table, which would otherwise block
        // the drop. The database name is what follows the last slash of the address, so one ending
        // in /test_3 gives test_3.
        m_server.psql("DROP TABLE " + table + " CASCADE", m_uri.substr(m_uri.rfind('/') + 1));
    }

private:
    // Must stay above m_uri, whose initializer asks this server for a database. Members are
    // initialized in the order of their declaration.
    testkit::PostgresServer m_server;
    std::string m_uri = m_server.freshDatabase();
};

// GoogleTest builds a new fixture for each test, so each starts with an empty database of its own.
template <typename Store>
class HistoryStoreTest : public testing::Test {
protected:
    // The tests write this->store because the base class depends on the template parameter, and a
    // bare name would not be found.
    Store store;
};

using Stores = testing::Types<SqliteStore, PostgresStore>;
class StoreNames {
public:
    // Names the suites HistoryStoreTest/Sqlite and HistoryStoreTest/Postgres instead of numbering
    // them. Any type other than SqliteStore is called Postgres, so a third store needs a branch
    // here.
    template <typename Store>
    static std::string GetName(int)
    {
        return std::is_same_v<Store, SqliteStore> ? "Sqlite" : "Postgres";
    }
};
TYPED_TEST_SUITE(HistoryStoreTest, Stores, StoreNames);

// Slugs are settled from the configuration alone, as a starting point that settleSlugsWithHistory
// may then change.
StatusConfig configWith(const std::vector<WatchedServer>& servers)
{
    StatusConfig config;
    config.servers = servers;
    settleSlugsWithoutHistory(config);
    return config;
}

// With several locations a check keeps what its location saw, and counts as their verdict.
TYPED_TEST(HistoryStoreTest, UptimeDaysAndIncidentsFollowTheVerdictWhereOneIsGiven)
{
    // The pointer owns the store and has to outlive the reference taken from it.
    const auto opened = this->store.open();
    auto& history = *opened;
    const std::int64_t t = kNow - 7200;
    // Builds a check whose location and verdict may disagree. A response time is given only where
    // the location itself saw the server up.
    const auto judged = [&](std::int64_t time, ServerState seen, ServerState verdict, std::string reason = {}) {
        StoredCheck check = checkAt("a", time, seen, seen == ServerState::Up ? std::optional(0.01) : std::nullopt,
                                    std::move(reason));
        check.verdict = verdict;
        return check;
    };
    // The verdicts read up, up, down, up, and the last check has none and counts as the Up it saw.
    // That makes 4 of 5, where the location's own view would make 2 of 5.
    ASSERT_TRUE(history
                    .write({judged(t, ServerState::Down, ServerState::Up), judged(t + 60, ServerState::Down, ServerState::Up),
                            judged(t + 120, ServerState::Up, ServerState::Down, "Seen down from msk, sao"),
                            judged(t + 180, ServerState::Down, ServerState::Up), checkAt("a", t + 240, ServerState::Up, 0.02)})
                    .written);
    const HistorySummary summary = history.summary("a", kNow, kToday).value();
    // The fallback of -1 lies outside the range of an uptime, so a missing value fails the
    // comparison instead of throwing.
    EXPECT_DOUBLE_EQ(summary.uptime[0].value_or(-1), 4.0 / 5);
    // Only the Down verdict adds its minute. The three checks seen as down would have made 180
    // seconds.
    EXPECT_EQ(summary.days.back().downSeconds, 60);
    const std::vector<Incident> incidents = history.incidents("a", 10).value();
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_EQ(incidents[0].start, t + 120);
    EXPECT_EQ(incidents[0].end, t + 180);
    EXPECT_EQ(incidents[0].reason, "Seen down from msk, sao");
    // The response chart is the location's own: its greeting times as it read them.
    EXPECT_EQ(history.responses("a", t, false).value().size(), 2u);
}

TYPED_TEST(HistoryStoreTest, UptimeLeavesOutMaintenanceAndChecksNotDone)
{
    const auto opened = this->store.open();
    auto& history = *opened;
    std::vector<StoredCheck> checks;
    // Today: 6 up, 1 degraded, 1 partial, 2 down, 5 maintenance, 3 not done: 7 of 10 counted.
    const std::vector<std::pair<ServerState, int>> today{{ServerState::Up, 6},          {ServerState::Degraded, 1},
                                                         {ServerState::Partial, 1},     {ServerState::Down, 2},
                                                         {ServerState::Maintenance, 5}, {ServerState::NotDone, 3}};
    std::int64_t time = kNow - 3600;
    // The time moves on before each check, so the 18 checks run from 59 to 42 minutes before kNow.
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
    // Each window must hold a value before the lines below dereference it.
    ASSERT_TRUE(summary.uptime[0] && summary.uptime[1] && summary.uptime[2] && summary.uptime[3]);
    // Up and Degraded count as available, 6 + 1. Partial and Down count against it, which brings
    // the total to 10. Maintenance and NotDone enter neither number.
    EXPECT_DOUBLE_EQ(*summary.uptime[0], 7.0 / 10);           // 24 h
    EXPECT_DOUBLE_EQ(*summary.uptime[1], 7.0 / 10);           // 7 d: today only
    EXPECT_DOUBLE_EQ(*summary.uptime[2], 7.0 / 20);           // 30 d: and the ten down
    EXPECT_DOUBLE_EQ(*summary.uptime[3], 37.0 / 50);          // 90 d: and the thirty up
    // Days run from the oldest to today, so the day n days ago has index 89 - n: ten days ago is
    // 79.
    ASSERT_EQ(summary.days.size(), 90u);
    EXPECT_EQ(dateOfDay(summary.days.back().day), "2026-12-14");
    EXPECT_DOUBLE_EQ(summary.days.back().uptime.value_or(-1), 0.7);
    // The Partial check counts as down time along with the two Down checks, 60 seconds each.
    EXPECT_EQ(summary.days.back().downSeconds, 3 * 60);
    EXPECT_DOUBLE_EQ(summary.days[79].uptime.value_or(-1), 0.0); // ten days ago
    EXPECT_FALSE(summary.days[80].uptime);                       // nothing that day
    EXPECT_EQ(dateOfDay(summary.days[0].day), "2026-09-16");

    // A server never written, and one with maintenance only, have no uptime at all.
    ASSERT_TRUE(history.write({checkAt("m", kNow - 60, ServerState::Maintenance)}).written);
    // One slug is unknown to the store and the other has rows that do not count. Both are
    // successful reads with nothing to show, not failures.
    for (const std::string slug : {"none", "m"}) {
        const HistorySummary empty = history.summary(slug, kNow, kToday).value();
        for (const auto& uptime : empty.uptime)
            EXPECT_FALSE(uptime) << slug;
        // The list keeps its full length without data, so the days still line up.
        EXPECT_EQ(empty.days.size(), 90u);
    }
}

TYPED_TEST(HistoryStoreTest, IncidentsRunFromTheFirstFailureToTheNextSuccess)
{
    const auto opened = this->store.open();
    auto& history = *opened;
    const std::int64_t t = kNow - 7200;
    // Partial opens the first incident at t + 60, Down makes it worse, and Degraded ends it as a
    // success. The last Down opens a second one.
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
    // State and reason follow different rules: the state rises to the worst check, here Down at t
    // + 120, while the reason stays that of the first failure.
    EXPECT_EQ(incidents[1].reason, "Game server: refused");
    // The day counts incidents, not failed checks: three checks failed, in two incidents.
    EXPECT_EQ(history.summary("a", kNow, kToday).value().days.back().incidents, 2);
    EXPECT_EQ(history.incidents("a", 1).value().size(), 1u);
}

TYPED_TEST(HistoryStoreTest, ResponsesRawAndHourly)
{
    const auto opened = this->store.open();
    auto& history = *opened;
    // Integer division cuts kNow down to its full hour. Two hours before that, both hours written
    // below are already over.
    const std::int64_t hour = (kNow / 3600 - 2) * 3600;
    ASSERT_TRUE(history
                    .write({checkAt("a", hour + 10, ServerState::Up, 0.010), checkAt("a", hour + 70, ServerState::Up, 0.030),
                            checkAt("a", hour + 130, ServerState::Down),
                            checkAt("a", hour + 3600 + 10, ServerState::Degraded, 1.5)})
                    .written);
    // The start of the range leaves out the check at hour + 10, and the Down check has no response
    // time, so two of the four remain.
    const auto raw = history.responses("a", hour + 60, false).value();
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].time, hour + 70);
    EXPECT_DOUBLE_EQ(raw[0].seconds, 0.030);
    EXPECT_DOUBLE_EQ(raw[1].seconds, 1.5);
    const auto hourly = history.responses("a", hour, true).value();
    ASSERT_EQ(hourly.size(), 2u);
    // The average of 0.010 and 0.030. The Down check has no time and does not pull it towards
    // zero.
    EXPECT_DOUBLE_EQ(hourly[0].seconds, 0.020);
    // An hourly point is placed in the middle of its hour, 1800 seconds in.
    EXPECT_EQ(hourly[0].time, hour + 1800);
    EXPECT_DOUBLE_EQ(hourly[1].seconds, 1.5);
    // The newest hour lies no later than its newest check, not in the future at its middle.
    EXPECT_EQ(hourly[1].time, hour + 3600 + 10);
}

TYPED_TEST(HistoryStoreTest, PruneKeepsEachKindForItsRetention)
{
    HistoryRetention retention; // 2 days raw, 14... as configured below
    // Each limit is longer than the one before, so the ages below can fall between them.
    retention.raw = std::chrono::hours(48);
    retention.hourly = std::chrono::hours(24 * 7);
    retention.daily = std::chrono::hours(24 * 90);
    const auto opened = this->store.open(retention);
    auto& history = *opened;
    // The ages are chosen around the limits. Three days is past raw but within hourly, eight days
    // is past hourly but within daily, 100 days is past all three, and one minute is within each.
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

TYPED_TEST(HistoryStoreTest, HistoryOutlivesAReopen)
{
    {
        // The first store is destroyed at the end of this scope, so the second can know only what
        // was stored.
        const auto opened = this->store.open();
        auto& history = *opened;
        ASSERT_TRUE(history.write({checkAt("a", kNow - 60, ServerState::Down, {}, "x")}).written);
    }
    const auto reopened = this->store.open();
    auto& history = *reopened;
    ASSERT_TRUE(history.write({checkAt("a", kNow, ServerState::Up)}).written);
    // One Down from before the reopen and one Up from after it give a half, so the sums continue
    // instead of starting again.
    EXPECT_DOUBLE_EQ(history.summary("a", kNow, kToday).value().uptime[0].value_or(-1), 0.5);
    const auto incidents = history.incidents("a", 10).value();
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_EQ(incidents[0].end, kNow); // the incident opened before the reopen is closed after it
}

TYPED_TEST(HistoryStoreTest, AFailedReadGivesNoneAndSaysWhyNotZeros)
{
    // Each row names a table and the reads that cannot do without it. A read that does not need
    // the table must still succeed.
    struct Case {
        const char* table;    // what is taken away from outside
        bool summaryFails;
        // Set when either the raw or the hourly chart fails, since the two lean on different
        // tables.
        bool responsesFail;
        bool incidentsFail;
    };
    // Without daily the summary fails, without hourly the summary and the hourly chart, and
    // without checks the raw chart. Without servers no read works.
    const std::vector<Case> cases{
        {"daily", true, false, false},
        {"hourly", true, true, false},
        {"checks", false, true, false},
        {"incidents", false, false, true},
        {"servers", true, true, true},
    };
    for (const Case& c : cases) {
        // The case before left its database without a table, so each case starts with a new one.
        this->store.renew();
        const auto opened = this->store.open();
        auto& history = *opened;
        std::vector<std::string> logged;
        history.setLog([&](const std::string& line) { logged.push_back(line); });
        // Written while all tables exist, so a read that fails later does so for the missing table
        // alone.
        ASSERT_TRUE(history.write({checkAt("a", kNow - 60, ServerState::Down, 0.2, "x")}).written);
        this->store.dropElsewhere(c.table);
        const auto summary = history.summary("a", kNow, kToday);
        const auto raw = history.responses("a", 0, false);
        const auto hourly = history.responses("a", 0, true);
        const auto incidents = history.incidents("a", 10);
        // The result is empty exactly when the read failed, so its negation is compared with the
        // flag.
        EXPECT_EQ(!summary, c.summaryFails) << c.table;
        EXPECT_EQ(!raw || !hourly, c.responsesFail) << c.table;
        EXPECT_EQ(!incidents, c.incidentsFail) << c.table;
        if (summary) {
            EXPECT_EQ(summary->days.size(), 90u) << c.table;
        }
        // Said once, however often it fails: a broken table fails every read of every page.
        for (int i = 0; i < 100; ++i)
            history.summary("a", kNow, kToday), history.responses("a", 0, true), history.incidents("a", 10);
        // This holds even for servers, where the summary, both charts and the incidents all fail:
        // together they log one line.
        ASSERT_EQ(logged.size(), 1u) << c.table;
        // Searching backwards from position 0 can match only at the start, so this tests how the
        // line begins.
        EXPECT_EQ(logged[0].rfind("history: cannot read the ", 0), 0u) << logged[0];
        EXPECT_NE(logged[0].find(TypeParam::kMissingTable), std::string::npos) << logged[0];
    }
}

TYPED_TEST(HistoryStoreTest, LatencyIsKeptToTheMicrosecond)
{
    const auto opened = this->store.open();
    auto& history = *opened;
    // The full hour before the current one, so the three checks share one hourly average.
    const std::int64_t hour = (kNow / 3600 - 1) * 3600;
    ASSERT_TRUE(history
                    .write({checkAt("a", hour + 10, ServerState::Up, 0.000452), checkAt("a", hour + 70, ServerState::Up, 0.000998),
                            checkAt("a", hour + 130, ServerState::Up, 0.0000004)})
                    .written);
    const auto raw = history.responses("a", 0, false).value();
    ASSERT_EQ(raw.size(), 3u);
    // The tolerance is a nanosecond, a thousandth of the unit kept, so rounding to milliseconds
    // would fail here.
    EXPECT_NEAR(raw[0].seconds, 0.000452, 1e-9);
    EXPECT_NEAR(raw[1].seconds, 0.000998, 1e-9);
    // 0.4 microseconds is kept as zero, yet the check remains a point of its own.
    EXPECT_NEAR(raw[2].seconds, 0.0, 1e-9); // below a microsecond
    const auto hourly = history.responses("a", 0, true).value();
    ASSERT_EQ(hourly.size(), 1u);
    // The third check counts as zero: (452 + 998 + 0) / 3 is 483.33 microseconds. The average
    // keeps its fraction, since 483 flat would miss the tolerance.
    EXPECT_NEAR(hourly[0].seconds, (0.000452 + 0.000998) / 3, 1e-9);
}

TYPED_TEST(HistoryStoreTest, ACheckWrittenTwiceIsCountedOnce)
{
    {
        const auto opened = this->store.open();
        auto& history = *opened;
        // The same second again: in the same batch, in a later one, and after a restart.
        ASSERT_TRUE(history.write({checkAt("a", kNow - 120, ServerState::Up), checkAt("a", kNow - 60, ServerState::Down),
                                   checkAt("a", kNow - 60, ServerState::Down)})
                        .written);
        // A batch that holds nothing new still counts as written, so a caller may repeat one
        // without treating it as a failure.
        ASSERT_TRUE(history.write({checkAt("a", kNow - 60, ServerState::Down)}).written);
    }
    const auto reopened = this->store.open();
    auto& history = *reopened;
    // The known second now comes as Up. The first record stands: the check stays Down, and it does
    // not end the incident either.
    ASSERT_TRUE(history.write({checkAt("a", kNow - 60, ServerState::Up), checkAt("a", kNow, ServerState::Up)}).written);
    const HistorySummary summary = history.summary("a", kNow, kToday).value();
    // Three different seconds remain, Up, Down and Up. Counting the repeats, or letting the later
    // Up replace the Down, would give another value.
    EXPECT_DOUBLE_EQ(summary.uptime[0].value_or(-1), 2.0 / 3); // from the hourly sums
    EXPECT_DOUBLE_EQ(summary.days.back().uptime.value_or(-1), 2.0 / 3); // from the daily ones
    // The failure was sent four times as a check of the same second or repeated as Up, and adds
    // its minute once.
    EXPECT_EQ(summary.days.back().downSeconds, 60);
    EXPECT_EQ(summary.days.back().incidents, 1);
    const auto incidents = history.incidents("a", 10).value();
    ASSERT_EQ(incidents.size(), 1u);
    // The incident ends at the first new success, not at the repeated second.
    EXPECT_EQ(incidents[0].end, kNow);
}

TYPED_TEST(HistoryStoreTest, ARemovedServersHistoryPassesToNoOtherAcrossRestarts)
{
    // Both servers share a name, so their slugs would collide. Host and group tell them apart.
    const WatchedServer europe{"Main", "10.0.0.1", "EU", {}, {}, {}};
    const WatchedServer america{"Main", "10.0.0.2", "US", {}, {}, {}};
    std::string americaSlug;
    {
        const auto opened = this->store.open();
        auto& history = *opened;
        StatusConfig config = configWith({europe, america});
        // Settles the slugs in config against those the history knows, and returns the owners to
        // store.
        const auto owners = settleSlugsWithHistory(config, history);
        ASSERT_TRUE(owners);
        // Remembering the owners is what lets the next start recognize America. It comes before
        // the first checks are written under these slugs.
        ASSERT_TRUE(history.rememberSlugs(*owners));
        // Kept outside the scope to compare with the slug after the restart.
        americaSlug = config.servers[1].slug;
        // Europe is always down, America always up.
        ASSERT_TRUE(history.write({checkAt(config.servers[0].slug, kNow - 120, ServerState::Down),
                                   checkAt(americaSlug, kNow - 120, ServerState::Up)})
                        .written);
    }
    const auto reopened = this->store.open();
    auto& history = *reopened;
    StatusConfig config = configWith({america}); // Europe removed
    EXPECT_EQ(config.servers[0].slug, "main");   // from the configuration alone it would take Europe's
    const auto owners = settleSlugsWithHistory(config, history);
    ASSERT_TRUE(owners);
    // The stored owner wins over the slug that the configuration alone would give.
    EXPECT_EQ(config.servers[0].slug, americaSlug);
    // America was always up, so 1.0 shows its own history. Under Europe's slug it would read 0.
    EXPECT_DOUBLE_EQ(history.summary(config.servers[0].slug, kNow, kToday).value().uptime[0].value_or(-1), 1.0);

    const auto records = history.slugRecords().value();
    // The record of the removed server stays, which keeps its slug from going to another.
    ASSERT_EQ(records.size(), 2u);
    for (const SlugRecord& record : records) {
        ASSERT_TRUE(record.owner) << record.slug;
        EXPECT_EQ(record.owner->group, record.slug == americaSlug ? "US" : "EU");
    }
}

TYPED_TEST(HistoryStoreTest, SummariesOfSeveralServersAtOnceAreEachOnesOwn)
{
    const auto opened = this->store.open();
    auto& history = *opened;
    std::vector<StoredCheck> checks;
    // Recently a is always up and b has 3 failures in 10. Five days ago b has ten more failures,
    // so its 24-hour and 7-day values differ.
    for (int i = 0; i < 10; ++i) {
        checks.push_back(checkAt("a", kNow - 600 + i * 60, ServerState::Up));
        checks.push_back(checkAt("b", kNow - 600 + i * 60, i < 3 ? ServerState::Down : ServerState::Up));
        checks.push_back(checkAt("b", kNow - 5 * kDay + i * 60, ServerState::Down));
    }
    ASSERT_TRUE(history.write(checks).written);
    // Out of order, with an unknown slug and a repeated one: the answer must have one entry for
    // each slug asked, in the same order.
    const std::vector<std::string> slugs{"b", "none", "a", "b"};
    const auto together = history.summaries(slugs, kNow, kToday);
    ASSERT_EQ(together.size(), slugs.size());
    for (std::size_t i = 0; i < slugs.size(); ++i) {
        // The single read serves as the reference, so the two ways of reading cannot drift apart.
        const auto alone = history.summary(slugs[i], kNow, kToday);
        ASSERT_TRUE(together[i] && alone) << slugs[i];
        // Compared exactly, without a tolerance: both ways must arrive at the same doubles.
        EXPECT_EQ(together[i]->uptime, alone->uptime) << slugs[i];
        ASSERT_EQ(together[i]->days.size(), 90u);
        for (std::size_t day = 0; day < 90; ++day) {
            EXPECT_EQ(together[i]->days[day].day, alone->days[day].day);
            EXPECT_EQ(together[i]->days[day].uptime, alone->days[day].uptime) << slugs[i] << " day " << day;
            EXPECT_EQ(together[i]->days[day].incidents, alone->days[day].incidents);
            EXPECT_EQ(together[i]->days[day].downSeconds, alone->days[day].downSeconds);
        }
    }
    EXPECT_DOUBLE_EQ(together[0]->uptime[0].value_or(-1), 0.7);
    // The seven successes of today over today's 10 checks and the 10 from five days ago.
    EXPECT_DOUBLE_EQ(together[0]->uptime[1].value_or(-1), 7.0 / 20);
    EXPECT_DOUBLE_EQ(together[2]->uptime[0].value_or(-1), 1.0);
    // An unknown slug gives a summary without uptime, not a failed read.
    EXPECT_FALSE(together[1]->uptime[0]);
}

} // namespace
} // namespace quellary::status
