// What only the PostgreSQL history does: its marks, several locations in one database, and a
// server that goes away and comes back.
#include "app/status/postgres_history.h"

#include "tests/status/history_checks.h"
#include "tests/support/postgres_server.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quellary::status {
namespace {

using namespace history_checks;
using testkit::PostgresServer;

// Runs PostgresHistory against a real PostgreSQL server that each test starts for itself, and
// looks at the result both through the class and through psql, behind its back. Several history
// objects on one address stand for instances in different locations: they share the tables, while
// locks, alert claims and reads are told apart by location. freshDatabase hands out a new database
// per call, and the tests name it test_1, test_2 and so on in the order of the calls, so an added
// call shifts the later names. Some tests stop and restart the server or set PGPASSFILE, and there
// the order of steps is the point of the test.
TEST(PostgresHistory, ADatabaseThatIsNotOursOrNewerIsRefusedAndLeftAsItIs)
{
    PostgresServer server;
    ASSERT_TRUE(server.running());
    struct Case {
        const char* name;
        std::string sql; // what made the database
        std::string words;
    };
    // Each case holds SQL that makes a foreign database and the words the refusal must contain.
    // The version 99 only has to be above kSchemaVersion.
    const std::vector<Case> cases{
        {"another program's tables", "CREATE TABLE customers(id integer); INSERT INTO customers VALUES (1)",
         "not a quellary-status history database (it holds customers); it was left as it is"},
        {"ours from a newer version", "CREATE TABLE quellary_schema(version integer); INSERT INTO quellary_schema VALUES (99)",
         "made by a newer quellary-status (history version 99, this one knows up to " +
             std::to_string(PostgresHistory::kSchemaVersion) + "); it was left as it is"},
    };
    for (const Case& c : cases) {
        const std::string uri = server.freshDatabase();
        // The address ends in the database's name, which psql needs by itself.
        const std::string database = uri.substr(uri.rfind('/') + 1);
        server.psql(c.sql, database);
        // pg_class lists indexes and sequences as well as tables, so the same list afterwards
        // shows that the refused open created nothing. The fixed order makes the two texts
        // comparable.
        const std::string before = server.psql("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class "
                                               "WHERE relnamespace = 'public'::regnamespace", database);
        try {
            PostgresHistory history(uri, {}, "here");
            // Reached only when the constructor did not throw, that is, when it took over the
            // database.
            ADD_FAILURE() << c.name << ": adopted";
        } catch (const HistoryOpenError& error) {
            const std::string message = error.what();
            // rfind from position 0 tests for a prefix: the message opens with the address it is
            // about.
            EXPECT_EQ(message.rfind(uri + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.words), std::string::npos) << c.name << ": " << message;
        }
        EXPECT_EQ(server.psql("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class "
                              "WHERE relnamespace = 'public'::regnamespace", database),
                  before)
            << c.name;
    }
    // Ours is marked with its version, and taken again as it is.
    const std::string uri = server.freshDatabase();
    { PostgresHistory history(uri, {}, "here"); }
    // The first object is gone by now, so this one meets the tables as a finished run leaves them.
    PostgresHistory again(uri, {}, "here");
    // The two cases above took test_1 and test_2, which makes this database test_3.
    EXPECT_EQ(server.psql("SELECT version FROM quellary_schema", "test_3"), std::to_string(PostgresHistory::kSchemaVersion));
}

TEST(PostgresHistory, InstancesInSeveralLocationsShareOneDatabaseAndEachReadsItsOwn)
{
    PostgresServer server;
    const std::string uri = server.freshDatabase();
    // Both objects get the same address and differ only in the location they write and read as.
    PostgresHistory frankfurt(uri, {}, "frankfurt");
    PostgresHistory saoPaulo(uri, {}, "sao-paulo");
    // The same server at the same second from both: kept twice, once for each.
    ASSERT_TRUE(frankfurt.write({checkAt("aden", kNow - 60, ServerState::Up, 0.020),
                                 checkAt("aden", kNow, ServerState::Up, 0.030)})
                    .written);
    ASSERT_TRUE(saoPaulo.write({checkAt("aden", kNow - 60, ServerState::Down, {}, "Login server: timed out"),
                                checkAt("aden", kNow, ServerState::Down, {}, "Login server: timed out")})
                    .written);
    // Read past the class: psql prints a row as its columns joined by "|", and four rows in all
    // show that neither location overwrote the other's check of the same second.
    EXPECT_EQ(server.psql("SELECT name, count(*) FROM checks JOIN locations ON locations.id = checks.location "
                          "GROUP BY name ORDER BY name",
                          "test_1"),
              "frankfurt|2\nsao-paulo|2");
    // The -1 stands in for a missing ratio, so that having no data cannot pass for an uptime of 0
    // in the next line.
    EXPECT_DOUBLE_EQ(frankfurt.summary("aden", kNow, kToday).value().uptime[0].value_or(-1), 1.0);
    EXPECT_DOUBLE_EQ(saoPaulo.summary("aden", kNow, kToday).value().uptime[0].value_or(-1), 0.0);
    EXPECT_EQ(frankfurt.responses("aden", 0, false).value().size(), 2u);
    // The down checks carry no latency, so they give no points, while Frankfurt's two give one
    // each.
    EXPECT_TRUE(saoPaulo.responses("aden", 0, false).value().empty());
    EXPECT_TRUE(frankfurt.incidents("aden", 10).value().empty());
    // Two down checks in a row make one incident, not two.
    ASSERT_EQ(saoPaulo.incidents("aden", 10).value().size(), 1u);
    // A check that names its location is kept as that location's.
    StoredCheck elsewhere = checkAt("aden", kNow + 60, ServerState::Up, 0.040);
    // The location in the check goes before the one of the object that writes it.
    elsewhere.location = "sao-paulo";
    ASSERT_TRUE(frankfurt.write({elsewhere}).written);
    // The check written through frankfurt ends São Paulo's outage, at the time of the first check
    // that found the server up.
    EXPECT_EQ(saoPaulo.incidents("aden", 10).value().at(0).end, kNow + 60);
    // Slugs are the database's, whoever wrote them first.
    EXPECT_EQ(saoPaulo.slugRecords().value().size(), 1u);
}

TEST(PostgresHistory, OneInstancePerLocationHoldsItUntilItGoesAndAgainAfterARestart)
{
    PostgresServer server;
    const std::string uri = server.freshDatabase();
    std::string error;
    // Held by pointer so that the test can end this instance halfway through.
    auto first = std::make_unique<PostgresHistory>(uri, HistoryRetention{}, "frankfurt");
    ASSERT_TRUE(first->holdLocation("frankfurt", error)) << error;
    PostgresHistory second(uri, {}, "frankfurt");
    // Opening the history is allowed to both; it is holding the location that only one can do.
    EXPECT_FALSE(second.holdLocation("frankfurt", error));
    EXPECT_EQ(error, "another quellary-status checks from \"frankfurt\" with the history in " + uri +
                         " (one instance per location: give each its own location = in its configuration)");
    // The hold is per location, so another name in the same database is free.
    PostgresHistory elsewhere(uri, {}, "moscow");
    EXPECT_TRUE(elsewhere.holdLocation("moscow", error)) << error;

    // The server restarted: the lock went with its connection, and is taken again.
    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(server.start());
    // The only call on first between the restart and second's next try. It has to come before that
    // try: the restart dropped the lock, and by the time second asks the location must be held
    // again.
    EXPECT_TRUE(first->latestChecks("frankfurt", 0));
    EXPECT_FALSE(second.holdLocation("frankfurt", error));
    // Gone, however it went: the location is free.
    first.reset();
    // Destroying first is enough to free the location; no separate release is called.
    EXPECT_TRUE(second.holdLocation("frankfurt", error)) << error;
}

TEST(PostgresHistory, EachLocationsNewestCheckOfEachServerComesToTheOthers)
{
    PostgresServer server;
    const std::string uri = server.freshDatabase();
    PostgresHistory frankfurt(uri, {}, "frankfurt");
    PostgresHistory moscow(uri, {}, "moscow");
    // Two checks of aden, of which only the newer may be passed on, and one of giran that is two
    // hours old.
    ASSERT_TRUE(frankfurt.write({checkAt("aden", kNow - 60, ServerState::Up, 0.020),
                                 checkAt("aden", kNow, ServerState::Down), checkAt("giran", kNow - 7200, ServerState::Up, 0.01)})
                    .written);
    ASSERT_TRUE(moscow.write({checkAt("aden", kNow - 10, ServerState::Degraded, 1.5)}).written);

    // The first argument names the location to leave out, the second the oldest time wanted.
    // Moscow therefore sees Frankfurt's checks but not its own.
    const std::vector<LatestCheck> seenInMoscow = moscow.latestChecks("moscow", kNow - 3600).value();
    ASSERT_EQ(seenInMoscow.size(), 1u); // giran's is older than asked for
    EXPECT_EQ(seenInMoscow[0].slug, "aden");
    EXPECT_EQ(seenInMoscow[0].check, (LocationCheck{"frankfurt", kNow, ServerState::Down, std::nullopt}));
    // From time 0 nothing is too old, so what is missing here is missing because it is Frankfurt's
    // own.
    const std::vector<LatestCheck> seenInFrankfurt = frankfurt.latestChecks("frankfurt", 0).value();
    ASSERT_EQ(seenInFrankfurt.size(), 1u);
    EXPECT_EQ(seenInFrankfurt[0].check, (LocationCheck{"moscow", kNow - 10, ServerState::Degraded, 1.5}));
    // No location has this name, so none is left out: Frankfurt's aden and giran and Moscow's aden
    // make three.
    EXPECT_EQ(frankfurt.latestChecks("nowhere", 0).value().size(), 3u);

    // The response chart: a line per location, this one's first.
    const std::vector<LocationResponses> lines = moscow.responsesByLocation("aden", 0, false).value();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].location, "moscow");
    EXPECT_EQ(lines[0].points.size(), 1u);
    EXPECT_EQ(lines[1].location, "frankfurt");
    ASSERT_EQ(lines[1].points.size(), 1u); // the down check read no greeting
    EXPECT_DOUBLE_EQ(lines[1].points[0].seconds, 0.020);
    const std::vector<LocationResponses> hours = frankfurt.responsesByLocation("aden", 0, true).value();
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(hours[0].location, "frankfurt");
    // Compared with a small tolerance, as this is an hourly value and not the stored check itself.
    EXPECT_NEAR(hours[1].points.at(0).seconds, 1.5, 1e-6);
}

TEST(PostgresHistory, AnAlertIsClaimedByOneInstanceOnceAnEvent)
{
    PostgresServer server;
    const std::string uri = server.freshDatabase();
    PostgresHistory frankfurt(uri, {}, "frankfurt");
    PostgresHistory moscow(uri, {}, "moscow");
    // How many seconds a claim keeps others from claiming the same again.
    const std::int64_t within = 190;
    struct Step {
        PostgresHistory* by;
        const char* kind;
        std::int64_t at;
        bool claimed;
    };
    // The results fit a comparison with the last claim of the same kind for that server. Recovered
    // at +710 comes 110 seconds after the one at +600, less than 190, and is refused although a
    // down was claimed in between. Recovered at +2000 comes 1400 seconds after it and is granted.
    const std::vector<Step> steps{
        {&frankfurt, "down", kNow, true},
        {&moscow, "down", kNow + 5, false},          // the same outage, judged a moment later
        {&moscow, "recovered", kNow + 600, true},
        {&frankfurt, "recovered", kNow + 601, false},
        {&frankfurt, "down", kNow + 700, true},       // a new outage
        {&moscow, "recovered", kNow + 710, false},    // moscow's verdict lags: that recovery was told
        {&moscow, "down", kNow + 720, false},
        {&moscow, "recovered", kNow + 2000, true},
        {&frankfurt, "recovered", kNow + 2005, false}, // frankfurt's, a moment later
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        EXPECT_EQ(step.by->claimAlert({"aden", step.kind, step.at}, within), step.claimed) << "step " << i;
    }
    EXPECT_TRUE(moscow.claimAlert({"giran", "down", kNow}, within)); // each server its own
    // Four granted steps and giran's make five: a refused claim leaves no row.
    EXPECT_EQ(server.psql("SELECT count(*) FROM alert_events", "test_1"), "5");

    // Asked at once from many threads, one of them sends.
    std::atomic<int> claims{0};
    // The instances are all made before the first thread starts, so the threads do nothing but
    // claim and meet as closely as possible.
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<PostgresHistory>> instances;
    for (int i = 0; i < 6; ++i)
        instances.push_back(std::make_unique<PostgresHistory>(uri, HistoryRetention{}, "l" + std::to_string(i)));
    // The plain pointer is copied into the lambda, because the loop variable is gone before the
    // thread ends; claims is shared by reference and is atomic for that reason.
    for (auto& instance : instances)
        threads.emplace_back([&, history = instance.get()] {
            claims += history->claimAlert({"oren", "partial", kNow}, within) ? 1 : 0;
        });
    // Joined before the count is read and before the instances are destroyed.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(claims, 1);
}

TEST(PostgresHistory, AServerThatStopsFailsWritesAndReadsUntilItIsBackThenAllGoesOn)
{
    PostgresServer server;
    const std::string uri = server.freshDatabase();
    PostgresHistory history(uri, {}, "here");
    std::vector<std::string> logged;
    history.setLog([&](const std::string& line) { logged.push_back(line); });
    // A check from before the outage, which must still count at the end.
    ASSERT_TRUE(history.write({checkAt("a", kNow - 120, ServerState::Up, 0.01)}).written);
    ASSERT_TRUE(history.summary("a", kNow, kToday)); // a reader connected before the stop

    ASSERT_TRUE(server.stop());
    // The outcome tells an unreachable server apart from a full disk: an error text is set and
    // diskFull is not.
    const WriteOutcome failed = history.write({checkAt("a", kNow - 60, ServerState::Down, {}, "x")});
    EXPECT_FALSE(failed.written);
    EXPECT_FALSE(failed.diskFull);
    EXPECT_FALSE(failed.error.empty());
    // A failed read gives no value at all, which callers can tell from an empty result.
    EXPECT_FALSE(history.summary("a", kNow, kToday));
    EXPECT_FALSE(history.incidents("a", 10));
    // Two reads failed but only the first left a line. The failed write before them added none; it
    // reports through its outcome.
    ASSERT_EQ(logged.size(), 1u); // said once
    EXPECT_EQ(logged[0].rfind("history: cannot read the uptime of a: ", 0), 0u) << logged[0];

    ASSERT_TRUE(server.start());
    // What failed is written now, on new connections, and counted once.
    ASSERT_TRUE(history.write({checkAt("a", kNow - 60, ServerState::Down, {}, "x"), checkAt("a", kNow, ServerState::Up)})
                    .written);
    std::optional<HistorySummary> summary;
    // At most 50 tries with 100 milliseconds between them, so about five seconds of waiting before
    // the test gives up.
    for (int attempt = 0; attempt < 50 && !summary; ++attempt) { // readers wait a moment after a failed connect
        summary = history.summary("a", kNow, kToday);
        if (!summary)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(summary);
    // Three checks are stored, up, down and up, which makes 2/3. If the repeated check had been
    // kept twice, the ratio would be 2/4.
    EXPECT_DOUBLE_EQ(summary->uptime[0].value_or(-1), 2.0 / 3);
    const auto incidents = history.incidents("a", 10).value();
    ASSERT_EQ(incidents.size(), 1u);
    // The outage written late ends at the up check written along with it.
    EXPECT_EQ(incidents[0].end, kNow);
}

TEST(PostgresHistory, TextThatIsNotUtf8IsKeptMendedNotRefused)
{
    PostgresServer server;
    PostgresHistory history(server.freshDatabase(), {}, "here");
    // The length is given because the text holds a zero byte, where a plain literal would end: 13
    // bytes, with the final "s" counted.
    ASSERT_TRUE(history.write({checkAt("a", kNow, ServerState::Down, {}, std::string("bad \xff\xfe byte\0s", 13))}).written);
    // Each of the two stray bytes and the zero byte, which PostgreSQL text cannot hold, becomes
    // one U+FFFD, written here as EF BF BD.
    EXPECT_EQ(history.incidents("a", 10).value().at(0).reason, "bad \xEF\xBF\xBD\xEF\xBF\xBD byte\xEF\xBF\xBDs");
}

TEST(PostgresHistory, APasswordComesFromPgpassfileOrTheAddressAndIsNeverSaid)
{
    PostgresServer server;
    const std::string uri = server.freshDatabase();
    // The role owns the database so that it may create the history's tables there.
    server.psql("CREATE ROLE quellary_password LOGIN PASSWORD 'hunter2-secret'; "
                "GRANT ALL ON DATABASE test_1 TO quellary_password; ALTER DATABASE test_1 OWNER TO quellary_password");
    std::string address = uri;
    // Searching with the "@" finds the user's name in the address; only its 8 letters are replaced
    // and the "@" stays.
    address.replace(address.find("quellary@"), 8, "quellary_password");

    // Without a password: refused, saying why.
    ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
    // PGPASSFILE points nowhere here, so a password file of whoever runs the tests cannot supply a
    // password.
    try {
        PostgresHistory history(address, {}, "here");
        ADD_FAILURE() << "connected without a password";
    } catch (const HistoryOpenError& error) {
        EXPECT_NE(std::string(error.what()).find("password"), std::string::npos) << error.what();
    }
    // A wrong one in the address: refused, and the error names the address without it.
    std::string wrong = address;
    // The 18 characters are the role's name with its "@", put back with a password between them.
    wrong.replace(wrong.find("quellary_password@"), 18, "quellary_password:wrong-secret@");
    try {
        PostgresHistory history(wrong, {}, "here");
        ADD_FAILURE() << "connected with a wrong password";
    } catch (const HistoryOpenError& error) {
        const std::string message = error.what();
        // The message starts with the address as it was before the password went in.
        EXPECT_EQ(message.rfind(address + ": ", 0), 0u) << message;
        EXPECT_EQ(message.find("wrong-secret"), std::string::npos) << message;
    }
    // From the file that PGPASSFILE names, as libpq reads it.
    testkit::ScratchFolder scratch;
    const auto passFile = scratch.path() / "pgpass";
    // The fields are host, port, database, user and password; a star matches anything, so the
    // server's port need not be known.
    testkit::writeBytes(passFile, "*:*:*:quellary_password:hunter2-secret\n");
    // libpq ignores a password file that group or others can access, so the rights are replaced,
    // not added to.
    std::filesystem::permissions(passFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    ::setenv("PGPASSFILE", passFile.c_str(), 1);
    PostgresHistory history(address, {}, "here");
    ::unsetenv("PGPASSFILE");
    EXPECT_TRUE(history.write({checkAt("a", kNow, ServerState::Up, 0.01)}).written);
    // The owner of the new table shows that the connection was made as this role and not as the
    // one in the server's usual address.
    EXPECT_EQ(server.psql("SELECT tableowner FROM pg_tables WHERE tablename = 'checks'", "test_1"), "quellary_password");
}

} // namespace
} // namespace quellary::status
