// The real program with its history in a PostgreSQL of the test's own.
#include "tests/exporter/child_program.h"
#include "tests/status/http_fetch.h"
#include "tests/support/postgres_server.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <sstream>
#include <thread>

namespace quellary {
namespace {

using testkit::ChildProgram;

// The program listens on an address outside the .1 to .10 it checks, so its own port can't be
// taken for a server that answers. Both tests pass port 0 with it, which lets the system choose a
// free port.
constexpr const char* kServiceAddress = "127.0.83.100";
// The number is also written out further down: the slug "s10" and the words "of 10 servers" have
// to change along with it.
constexpr int kServers = 10; // at 127.0.83.1 to .10, where nothing listens

// interval and location come before the first [[server]] because in TOML a key after a table
// header belongs to that table. The waits in the tests are measured against the interval of 5 s.
std::string configText()
{
    std::string text = "interval = 5\nlocation = \"lab\"\n";
    for (int i = 1; i <= kServers; ++i)
        text += "\n[[server]]\nname = \"S" + std::to_string(i) + "\"\nhost = \"127.0.83." + std::to_string(i) + "\"\n";
    return text;
}

// Waits (bounded) until done holds; whether it does.
bool within(std::chrono::seconds limit, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // done is asked before the clock is looked at, so it is tried at least once, and something
    // that comes true during the last sleep still counts. A slow done isn't cut short by the
    // limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search goes on one character after the start of each hit, so overlapping hits count:
    // "aa" is found twice in "aaa", at 0 and at 1.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs one service process through a database stop and start, and judges the stored rows only
// after the service has ended. The outage lasts longer than one interval, so checks made during it
// have to be kept somewhere and written later.
TEST(StatusPostgres, ADatabaseStoppedForAWhileLosesNoCheckAndThePagesGoOn)
{
    testkit::ScratchFolder scratch;
    testkit::PostgresServer server;
    ASSERT_TRUE(server.running());
    const std::string uri = server.freshDatabase();
    const auto config = scratch.path() / "status.toml";
    testkit::writeBytes(config, configText());
    ChildProgram service(QUELLARY_STATUS_PROGRAM,
                         {"--config", config.string(), "--listen", std::string(kServiceAddress) + ":0", "--database", uri},
                         scratch.path() / "service.log");
    const int port = testkit::exporterPort(service, kServiceAddress);
    ASSERT_GT(port, 0) << service.output();
    // Each server checked twice: in its own turn of the interval by then.
    const auto checkedTwice = [&] {
        // The inner query gives one row for each server with two checks or more, and the outer one
        // counts those rows. The answer is text, so it is compared with "10".
        return server.psql("SELECT count(*) FROM (SELECT server FROM checks GROUP BY server HAVING count(*) >= 2) t",
                           "test_1");
    };
    ASSERT_TRUE(within(std::chrono::seconds(20), [&] { return checkedTwice() == std::to_string(kServers); }))
        << service.output();

    ASSERT_TRUE(server.stop());
    const auto stoppedAt = std::chrono::steady_clock::now();
    // Taken after the stop has returned, as outageTo is taken before the start, so a time strictly
    // between them belongs to the outage. These are Unix seconds to match the time column;
    // stoppedAt is for the sleep alone.
    const std::int64_t outageFrom = std::time(nullptr);
    // Meanwhile the pages show what they have.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (const std::string target : {"/api/v1/servers", "/server/s3", "/"}) {
        const auto page = testkit::fetch(kServiceAddress, port, target);
        EXPECT_EQ(page.status, 200) << target;
    }
    EXPECT_NE(testkit::fetch(kServiceAddress, port, "/api/v1/servers").body.find("\"slug\":\"s10\""), std::string::npos);
    // Counted from the stop, so the 2 s pause and the page requests are part of the 8 s. With an
    // interval of 5 s each server has a turn in that time.
    std::this_thread::sleep_until(stoppedAt + std::chrono::seconds(8));
    const std::int64_t outageTo = std::time(nullptr);
    ASSERT_TRUE(server.start());
    // The same process has to find the database again by itself; nothing restarts it here.
    ASSERT_TRUE(within(std::chrono::seconds(20), [&] { return service.output().find("history: writing again") != std::string::npos; }))
        << service.output();
    // And a check of each after it.
    const std::string afterOutage = "SELECT count(DISTINCT server) FROM checks WHERE time > " + std::to_string(outageTo);
    EXPECT_TRUE(within(std::chrono::seconds(20), [&] { return server.psql(afterOutage, "test_1") == std::to_string(kServers); }))
        << service.output();
    EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0) << service.output(); // all written
    const std::string log = service.output();
    EXPECT_EQ(occurrences(log, "checks wait to be written"), 1u) << log; // said once in the minute
    EXPECT_EQ(log.find("dropped"), std::string::npos) << log;

    // Every server's checks follow each other at its interval, the outage's among them.
    std::istringstream rows(server.psql("SELECT server, time FROM checks ORDER BY server, time", "test_1"));
    // A row reads like "3|1700000000": server id, bar, time. The query sorts by time within a
    // server, so each list ascends, which the differences and back() below rely on.
    std::map<int, std::vector<std::int64_t>> times;
    for (std::string row; std::getline(rows, row);)
        times[std::stoi(row.substr(0, row.find('|')))].push_back(std::stoll(row.substr(row.find('|') + 1)));
    ASSERT_EQ(times.size(), static_cast<std::size_t>(kServers));
    for (const auto& [id, checks] : times) {
        ASSERT_GE(checks.size(), 4u) << "server " << id; // two before, one in and one after the outage
        // From its second check on (the first came at the start, before its turn); a check lost
        // leaves two intervals (10 s) between its neighbours, one held up on a busy machine 3 s less.
        for (std::size_t i = 2; i < checks.size(); ++i)
            EXPECT_LE(checks[i] - checks[i - 1], 8) << "server " << id << ": a check lost before " << checks[i];
        // This also shows that a row carries the time of its check and not of its writing: rows
        // stamped when written would all lie after outageTo.
        EXPECT_TRUE(std::any_of(checks.begin(), checks.end(),
                                [&](std::int64_t time) { return time > outageFrom && time < outageTo; }))
            << "server " << id << " has no check from the outage";
        EXPECT_GT(checks.back(), outageTo) << "server " << id;
    }
    EXPECT_EQ(server.psql("SELECT DISTINCT name FROM locations", "test_1"), "lab");
}

// Fills an SQLite history with one run of the program, imports it twice, then serves the
// PostgreSQL copy and compares the days of one server. The first service has to be gone before the
// import reads its file, hence the inner block.
TEST(StatusPostgres, ImportCopiesAnSqliteHistoryOnceAndThePagesShowItFromPostgres)
{
    testkit::ScratchFolder scratch;
    testkit::PostgresServer server;
    const std::string uri = server.freshDatabase();
    const auto config = scratch.path() / "status.toml";
    testkit::writeBytes(config, configText());
    const std::string file = (scratch.path() / "history.sqlite").string();
    const std::string listen = std::string(kServiceAddress) + ":0";
    std::string sqliteDays;
    {
        ChildProgram service(QUELLARY_STATUS_PROGRAM, {"--config", config.string(), "--listen", listen, "--database", file},
                             scratch.path() / "sqlite.log");
        const int port = testkit::exporterPort(service, kServiceAddress);
        ASSERT_GT(port, 0) << service.output();
        // Nothing listens at the server's address, so its uptime is 0 as soon as a check is
        // counted. The lambda leaves the last body in sqliteDays for the comparison at the end.
        ASSERT_TRUE(within(std::chrono::seconds(15), [&] {
            sqliteDays = testkit::fetch(kServiceAddress, port, "/api/v1/servers/s1/days?count=3").body;
            return sqliteDays.find("\"uptime\":0") != std::string::npos;
        })) << sqliteDays;
        EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0);
    }

    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string words;
    };
    // The order matters: the first three are refused and copy nothing, the fourth copies, and the
    // fifth repeats it and must add nothing. Wrong arguments end with 2, a missing file with 1.
    const std::vector<Case> cases{
        {{"--import", file}, 2, "--import needs --database with the PostgreSQL database to copy into"},
        {{"--import", file, "--database", file}, 2, "--import copies into a PostgreSQL database"},
        {{"--import", (scratch.path() / "none" / "h.sqlite").string(), "--database", uri}, 1, "h.sqlite: no such file"},
        {{"--import", file, "--config", config.string(), "--database", uri}, 0, " checks, "},
        {{"--import", file, "--config", config.string(), "--database", uri}, 0,
         ": 0 servers, 0 checks, 0 hours, 0 days, 0 incidents added, of 10 servers"},
    };
    for (const Case& c : cases) {
        const testkit::ProgramRun run = testkit::runProgram(QUELLARY_STATUS_PROGRAM, c.arguments, scratch.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE((run.out + run.err).find(c.words), std::string::npos) << run.out << run.err;
        EXPECT_EQ(run.err.find("importing"), std::string::npos) << "a progress line off a terminal: " << run.err;
    }

    // Served from PostgreSQL, the days are those of the file.
    ChildProgram service(QUELLARY_STATUS_PROGRAM, {"--config", config.string(), "--listen", listen, "--database", uri},
                         scratch.path() / "postgres.log");
    const int port = testkit::exporterPort(service, kServiceAddress);
    ASSERT_GT(port, 0) << service.output();
    // Compares from the "days" key on, whatever stands before it in the body. substr throws when
    // the key is not found, so sqliteDays is asserted to have it first.
    const auto daysFrom = [](const std::string& body) { return body.substr(body.find("\"days\"")); };
    const std::string days = testkit::fetch(kServiceAddress, port, "/api/v1/servers/s1/days?count=3").body;
    ASSERT_NE(sqliteDays.find("\"days\""), std::string::npos) << sqliteDays;
    EXPECT_EQ(daysFrom(days), daysFrom(sqliteDays));
    EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0);
}

} // namespace
} // namespace quellary
