// quellary-status as people run it: a configuration, fake login and game servers on loopback,
// and the pages, API and signals seen from outside.

#include "tests/exporter/child_program.h"
#include "tests/support/black_hole.h"
#include "tests/support/fake_server.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"
#include "tests/status/http_fetch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sqlite3.h>
#include <thread>

namespace quellary::status {
namespace {

using testkit::ChildProgram;
using testkit::ScratchFolder;

constexpr const char* kServiceAddress = "127.0.82.10";
constexpr const char* kUpHost = "127.0.82.1";      // login greeting and game server
constexpr const char* kPartialHost = "127.0.82.2"; // login greeting only
constexpr const char* kDownHost = "127.0.82.3";    // nothing

// Two versions of one configuration: with false, Giran is gone, which is what the reload test
// needs. The order of the servers matters, as tests read them by index: Aden is first, and Dion
// comes second once Giran is left out. The angle brackets in Aden's name try both the slug and the
// HTML escaping.
std::string configText(bool withPartial)
{
    std::string text = "interval = 5\n\n[alerts]\nafter = 2\n\n"
                       "[[server]]\nname = \"Aden <Main>\"\nhost = \"" +
                       std::string(kUpHost) + "\"\ngroup = \"Europe\"\n\n";
    if (withPartial)
        text += "[[server]]\nname = \"Giran\"\nhost = \"" + std::string(kPartialHost) + "\"\n\n";
    text += "[[server]]\nname = \"Dion\"\nhost = \"" + std::string(kDownHost) + "\"\n";
    return text;
}

// The service at kServiceAddress on a port.
struct Service {
    // The port stays the first member because the tests write Service{port} for the usual address
    // and Service{port, address} for one of their own.
    int port;
    std::string address = kServiceAddress;
    testkit::Fetched get(const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers = {}) const
    {
        return testkit::fetch(address, port, target, headers);
    }
};

// An answer other than 200 becomes an empty object, and a body that isn't JSON a discarded value
// instead of an exception. contains() is false for both, so a caller that polls can simply ask
// again.
nlohmann::json serversOf(const Service& client)
{
    const auto answer = client.get("/api/v1/servers");
    if (answer.status != 200)
        return nlohmann::json::object();
    return nlohmann::json::parse(answer.body, nullptr, false);
}

// Waits (bounded) until every server listed has a state other than unknown.
nlohmann::json checkedServers(const Service& client, std::size_t count)
{
    // When the time runs out the last answer is returned as it is, not an error. Callers therefore
    // still have to assert on the states, and their failure message then shows what the service
    // last said.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    nlohmann::json servers;
    while (std::chrono::steady_clock::now() < deadline) {
        servers = serversOf(client);
        // The count has to match exactly, so a list that is still shorter, or still has a removed
        // server, is asked for again.
        if (servers.contains("servers") && servers["servers"].size() == count) {
            // A server without a state field is taken as unknown, so it keeps the wait going just
            // like one not yet checked.
            bool all = true;
            for (const auto& server : servers["servers"])
                all = all && server.value("state", "unknown") != "unknown";
            if (all)
                return servers;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return servers;
}

// The result is a map so that a comparison doesn't depend on the order of the list. Two servers
// with the same slug would leave one entry, which the comparison then shows as missing. The
// servers key must be there: operator[] on a const json doesn't add it.
std::map<std::string, std::string> statesBySlug(const nlohmann::json& servers)
{
    std::map<std::string, std::string> states;
    for (const auto& server : servers["servers"])
        states[server["slug"].get<std::string>()] = server["state"].get<std::string>();
    return states;
}

// One long scenario in two runs on the same database. The first run goes through checks, pages,
// alerts, three reloads and a stop; the second starts from what the first left behind, both the
// history and the configuration file last written.
TEST(StatusProgram, ChecksServesReloadsStopsAndKeepsItsHistory)
{
    ScratchFolder scratch;
    // The fake servers listen before the program starts, so its first checks already find them.
    // The game server is given nothing to send: being reachable is enough for the server to count
    // as up.
    testkit::FakeServer upLogin(kUpHost, 2106, {testkit::capturedGreeting("login-greeting-186.hex")});
    testkit::FakeServer upGame(kUpHost, 7777, {});
    testkit::FakeServer partialLogin(kPartialHost, 2106, {testkit::capturedGreeting("login-greeting-186.hex")});
    const auto config = scratch.path() / "status.toml";
    const auto database = scratch.path() / "history.sqlite";
    testkit::writeBytes(config, configText(true));
    // Both runs use these same arguments, which is how the second finds the first one's history.
    // With port 0 each run gets a port of its own, so the port is asked for again after each
    // start.
    const std::vector<std::string> arguments{"--config", config.string(), "--listen", std::string(kServiceAddress) + ":0",
                                             "--database", database.string()};
    {
        ChildProgram service(QUELLARY_STATUS_PROGRAM, arguments, scratch.path() / "service.log");
        const int port = testkit::exporterPort(service, kServiceAddress);
        ASSERT_GT(port, 0) << service.output();
        const Service client{port};

        const nlohmann::json servers = checkedServers(client, 3);
        // One server for each outcome: login and game answer, login alone answers, neither
        // answers. Waiting for all three states first also means the badges and pages below have a
        // result to show.
        EXPECT_EQ(statesBySlug(servers), (std::map<std::string, std::string>{
                                             {"aden-main", "up"}, {"giran", "partial"}, {"dion", "down"}}))
            << servers.dump();
        // The list follows the order of the configuration, so index 0 is Aden.
        EXPECT_EQ(servers["servers"][0]["greeting_form"], "encrypted") << servers.dump();
        EXPECT_EQ(servers["servers"][0]["group"], "Europe");

        struct Case {
            std::string target;
            std::string contentType;
            std::string contains;
        };
        // Each target is paired with a piece of its body that depends on the setup above: the
        // escaped name, the sentence for a server that is up or down, the state on a badge. The
        // slugs in the paths are the ones the program made from the names.
        const std::vector<Case> cases{
            {"/", "text/html; charset=utf-8", "Aden &lt;Main&gt;"},
            {"/server/aden-main", "text/html; charset=utf-8", "Login server seems to be online"},
            {"/server/dion", "text/html; charset=utf-8", "Connection failed, login server offline or unreachable"},
            {"/badge/giran/status.svg", "image/svg+xml", "partial"},
            {"/badge/aden-main/uptime/24h.svg", "image/svg+xml", "<svg"},
            {"/badge/aden-main/response.svg", "image/svg+xml", " ms"},
            {"/badge/dion/shields.json", "application/json", "\"schemaVersion\":1"},
            {"/api/v1/servers/dion/days?count=3", "application/json", "\"days\""},
            {"/metrics", "text/plain; version=0.0.4; charset=utf-8", "probe_success{server=\"aden-main\"} 1"},
            {"/healthz", "text/plain; charset=utf-8", "ok"},
            {"/favicon.ico", "image/svg+xml", "<svg"},
            {"/style.css", "text/css; charset=utf-8", "prefers-color-scheme"},
        };
        // Every answer must also carry some cache-control header, whatever its value. The body is
        // cut to 2000 characters in the message to keep a failure readable.
        for (const Case& c : cases) {
            const auto answer = client.get(c.target);
            EXPECT_EQ(answer.status, 200) << c.target;
            EXPECT_EQ(answer.header("content-type"), c.contentType) << c.target;
            EXPECT_FALSE(answer.header("cache-control").empty()) << c.target;
            EXPECT_NE(answer.body.find(c.contains), std::string::npos) << c.target << "\n" << answer.body.substr(0, 2000);
        }
        EXPECT_EQ(client.get("/server/nobody").status, 404);
        const auto packed = client.get("/", {{"Accept-Encoding", "gzip"}});
        EXPECT_EQ(packed.status, 200);
        EXPECT_EQ(packed.header("content-encoding"), "gzip");

        // Two failed checks in a row: the down and partial servers are alerted on.
        EXPECT_TRUE(service.waitForOutput("alert: dion down", std::chrono::seconds(20))) << service.output();
        // With after = 2 and an interval of 5 s the second failed check comes about 5 s after the
        // first, well inside the 20 s allowed. Giran is alerted on although its login server
        // answers, so partial counts as failed here.
        EXPECT_TRUE(service.waitForOutput("alert: giran partial", std::chrono::seconds(20))) << service.output();

        // A new time zone waits for a restart: days go on being counted in the zone they began in.
        testkit::writeBytes(config, "timezone = \"Asia/Tokyo\"\n" + configText(true));
        // The file is written in full before the signal, since the signal is what makes the
        // program read it. The same order holds for each reload below.
        kill(service.pid(), SIGHUP);
        EXPECT_TRUE(service.waitForOutput("the time zone changes to \"Asia/Tokyo\" at the next start only; days are still "
                                  "counted in the system's time zone",
                                  std::chrono::seconds(10)))
            << service.output();

        // A bad file on SIGHUP keeps the servers; a good one changes them.
        testkit::writeBytes(config, configText(true) + "\ninterval = 3\n");
        // The added interval stands after the last [[server]], so in TOML it belongs to Dion's
        // table and isn't a second top-level interval.
        kill(service.pid(), SIGHUP);
        ASSERT_TRUE(service.waitForOutput("reload refused, the configuration in use stays: " + config.string() + ":",
                                  std::chrono::seconds(10)))
            << service.output();
        // Three servers are still listed, so the refused file has replaced nothing, not even in
        // part.
        EXPECT_EQ(serversOf(client)["servers"].size(), 3u);
        testkit::writeBytes(config, configText(false));
        kill(service.pid(), SIGHUP);
        ASSERT_TRUE(service.waitForOutput("reloaded " + config.string() + ": 2 servers", std::chrono::seconds(10)))
            << service.output();
        const nlohmann::json reloaded = serversOf(client);
        // Read once, straight after the reload and without waiting for new checks: the servers
        // that stay keep the states they had, and only Giran disappears.
        EXPECT_EQ(statesBySlug(reloaded), (std::map<std::string, std::string>{{"aden-main", "up"}, {"dion", "down"}}))
            << reloaded.dump();

        // stop() may take up to 10 s, but the test wants it done within 5. The wider limit lets a
        // slow stop fail on its time alone while the exit code can still be judged.
        const auto stopStart = std::chrono::steady_clock::now();
        EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0) << service.output();
        EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(5));
    }
    {
        // Started again on the same database: the history is there before the first new check counts.
        ChildProgram service(QUELLARY_STATUS_PROGRAM, arguments, scratch.path() / "service-2.log");
        // The configuration on disk is still the one from the last good reload, so this run knows
        // two servers, Aden and Dion.
        const int port = testkit::exporterPort(service, kServiceAddress);
        ASSERT_GT(port, 0) << service.output();
        const Service client{port};
        const nlohmann::json servers = serversOf(client);
        ASSERT_EQ(servers["servers"].size(), 2u) << servers.dump();
        // 1.0 means that every counted check found Aden up, 0.0 that none found Dion up. The list
        // was asked for once, as soon as the port was known, so these figures have to come from
        // the stored history.
        EXPECT_EQ(servers["servers"][0]["uptime"]["24h"], 1.0) << servers.dump();
        EXPECT_EQ(servers["servers"][1]["uptime"]["24h"], 0.0) << servers.dump();
        EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0);
    }
}

// Two servers whose names are no Latin letters: one always down, one always up. The down one is
// removed; the other keeps its own history, and an empty file on SIGHUP changes nothing.
TEST(StatusProgram, ARemovedServersHistoryStaysItsOwnAndAnEmptyReloadIsRefused)
{
    ScratchFolder scratch;
    constexpr const char* kAddress = "127.0.83.10";
    constexpr const char* kAdenHost = "127.0.83.1"; // up
    constexpr const char* kGiranHost = "127.0.83.3"; // nothing listens: down
    testkit::FakeServer login(kAdenHost, 2106, {testkit::capturedGreeting("login-greeting-186.hex")});
    testkit::FakeServer game(kAdenHost, 7777, {});
    const auto config = scratch.path() / "status.toml";
    // Гиран stands first in the file and Аден second, so removing Гиран moves Аден to the first
    // place. A history kept by place instead of by server would then give Аден the uptime of 0
    // that belongs to Гиран.
    const std::string giran = "[[server]]\nname = \"Гиран\"\nhost = \"" + std::string(kGiranHost) + "\"\n";
    const std::string aden = "[[server]]\nname = \"Аден\"\nhost = \"" + std::string(kAdenHost) + "\"\n";
    testkit::writeBytes(config, "interval = 5\n" + giran + aden);
    const std::vector<std::string> arguments{"--config", config.string(), "--listen", std::string(kAddress) + ":0",
                                             "--database", (scratch.path() / "history.sqlite").string()};
    const auto fetch = [&](int port) {
        const auto answer = testkit::fetch(kAddress, port, "/api/v1/servers");
        return answer.status == 200 ? nlohmann::json::parse(answer.body, nullptr, false) : nlohmann::json::object();
    };
    {
        ChildProgram service(QUELLARY_STATUS_PROGRAM, arguments, scratch.path() / "service.log");
        const int port = testkit::exporterPort(service, kAddress);
        ASSERT_GT(port, 0) << service.output();
        // Both checked, and written (once a second): both have an uptime.
        const auto written = [](const nlohmann::json& servers) {
            // Each test protects the next, because operator[] on a const json needs the key to be
            // there. An uptime that is present but not a number means that nothing has been
            // counted yet.
            if (!servers.contains("servers") || servers["servers"].size() != 2)
                return false;
            for (const auto& server : servers["servers"])
                if (!server.contains("uptime") || !server["uptime"].contains("24h") || !server["uptime"]["24h"].is_number())
                    return false;
            return true;
        };
        nlohmann::json servers = fetch(port);
        // 200 rounds with a pause of 100 ms give it at least 20 s. The loop can also end because
        // the rounds are used up, so the condition is asserted once more after it.
        for (int i = 0; i < 200 && !written(servers); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            servers = fetch(port);
        }
        ASSERT_TRUE(written(servers)) << servers.dump();
        // The names are in Cyrillic and the slugs in Latin letters, so this also fixes how they
        // are transliterated.
        ASSERT_EQ(statesBySlug(servers), (std::map<std::string, std::string>{{"giran", "down"}, {"aden", "up"}}));

        // An empty file is valid TOML, so it is not refused for its syntax but because it would
        // leave nothing to check.
        testkit::writeBytes(config, "");
        kill(service.pid(), SIGHUP);
        ASSERT_TRUE(service.waitForOutput("reload refused, the configuration in use stays: " + config.string() +
                                               ": no server to check",
                                  std::chrono::seconds(10)))
            << service.output();
        EXPECT_EQ(fetch(port)["servers"].size(), 2u);
        // The service has to end cleanly here, since the next run reads the history from the same
        // database file.
        EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0) << service.output();
    }
    testkit::writeBytes(config, "interval = 5\n" + aden); // Гиран removed
    // Same arguments, so the same database, which still comes from a run that knew both servers.
    ChildProgram service(QUELLARY_STATUS_PROGRAM, arguments, scratch.path() / "service-2.log");
    const int port = testkit::exporterPort(service, kAddress);
    ASSERT_GT(port, 0) << service.output();
    const nlohmann::json servers = fetch(port);
    ASSERT_EQ(servers["servers"].size(), 1u) << servers.dump();
    EXPECT_EQ(servers["servers"][0]["slug"], "aden");
    EXPECT_EQ(servers["servers"][0]["uptime"]["24h"], 1.0) << servers.dump(); // its own, not Гиран's
    EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0);
}

// login and game in a [[server]]: each server is checked where the file says, and only there; a
// server whose game port there is closed is partial though its usual ports answer.
TEST(StatusProgram, ChecksTheServersWhereLoginAndGameSay)
{
    ScratchFolder scratch;
    constexpr const char* kAddress = "127.0.95.10";
    const std::vector<std::uint8_t> greeting = testkit::capturedGreeting("login-greeting-186.hex");
    testkit::FakeServer usualLogin("127.0.95.1", 2106, {greeting});
    testkit::FakeServer usualGame("127.0.95.1", 7777, {});
    testkit::FakeServer login("127.0.95.1", 12106, {greeting});
    testkit::FakeServer game("127.0.95.2", 17777, {});
    const auto config = scratch.path() / "status.toml";
    testkit::writeBytes(config, "interval = 5\n"
                                "[[server]]\nname = \"Aden\"\nlogin = \"127.0.95.1:12106\"\ngame = \"127.0.95.2:17777\"\n"
                                "[[server]]\nname = \"Giran\"\nhost = \"127.0.95.1\"\ngame = \"127.0.95.2\"\n");
    ChildProgram service(QUELLARY_STATUS_PROGRAM,
                         {"--config", config.string(), "--listen", std::string(kAddress) + ":0", "--database",
                          (scratch.path() / "history.sqlite").string()},
                         scratch.path() / "service.log");
    const int port = testkit::exporterPort(service, kAddress);
    ASSERT_GT(port, 0) << service.output();
    const Service client{port, kAddress};

    const nlohmann::json servers = checkedServers(client, 2);
    EXPECT_EQ(statesBySlug(servers), (std::map<std::string, std::string>{{"aden", "up"}, {"giran", "partial"}}))
        << servers.dump();
    EXPECT_GE(login.connectionsAccepted(), 1);
    EXPECT_GE(game.connectionsAccepted(), 1);
    EXPECT_GE(usualLogin.connectionsAccepted(), 1); // Giran's login server
    EXPECT_EQ(usualGame.connectionsAccepted(), 0);

    // The API and the server's page say where: the page only when it is not the usual place.
    struct Place {
        std::string slug, loginHost;
        int loginPort;
        std::string gameHost;
        int gamePort;
        std::string onPage;
    };
    // Listed in the order of the configuration, because the loop pairs entry i with the i-th
    // server of the API answer. The ports the file leaves out appear here as the defaults the
    // program must fill in.
    const Place places[] = {
        {"aden", "127.0.95.1", 12106, "127.0.95.2", 17777, "Login 127.0.95.1:12106, game 127.0.95.2:17777"},
        {"giran", "127.0.95.1", 2106, "127.0.95.2", 7777, "Login 127.0.95.1:2106, game 127.0.95.2:7777"},
    };
    for (std::size_t i = 0; i < std::size(places); ++i) {
        const Place& place = places[i];
        const nlohmann::json& server = servers["servers"][i];
        EXPECT_EQ(server["slug"], place.slug);
        EXPECT_EQ(server["login_host"], place.loginHost) << server.dump();
        EXPECT_EQ(server["login_port"], place.loginPort) << server.dump();
        EXPECT_EQ(server["game_host"], place.gameHost) << server.dump();
        EXPECT_EQ(server["game_port"], place.gamePort) << server.dump();
        const testkit::Fetched page = client.get("/server/" + place.slug);
        EXPECT_NE(page.body.find("<span class=\"host\">" + place.onPage + "</span>"), std::string::npos) << page.body;
        EXPECT_NE(page.body.find("Checking game server on " + place.gameHost + ":" + std::to_string(place.gamePort) + "..."),
                  std::string::npos)
            << page.body;
    }
    EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0) << service.output();
}

// Each case runs the program until it ends by itself and looks at the exit code and a piece of its
// error output. A case that wrongly started serving would not end in this way.
TEST(StatusProgram, RefusesABadConfigurationOrDatabaseWithItsExitCode)
{
    ScratchFolder scratch;
    const auto good = scratch.path() / "good.toml";
    const auto bad = scratch.path() / "bad.toml";
    const auto garbage = scratch.path() / "garbage.sqlite";
    testkit::writeBytes(good, "interval = 60\n[[server]]\nname = \"A\"\nhost = \"127.0.82.21\"\n");
    const auto serverless = scratch.path() / "serverless.toml";
    testkit::writeBytes(serverless, "interval = 60\n");
    testkit::writeBytes(bad, "interval = 60\n[[server]]\nname = \"A\"\nhost = \"h\"\nmaintenance = [\"Mon 7\"]\n");
    // 4096 letters don't begin with the header of an SQLite file, so SQLite itself answers with
    // "file is not a database", the text one of the cases expects.
    testkit::writeBytes(garbage, std::string(4096, 'g'));
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string error;
    };
    const std::string listen = "127.0.82.20:0";
    // Exit code 2 stands for wrong arguments or a wrong configuration, 1 for a database that can't
    // be used. In the first case 5:16 is line and column: maintenance is on the fifth line, and
    // its 16th character is the quote that opens "Mon 7". /dev/zero has no end, so it has to be
    // refused for its kind before anything tries to read it whole.
    const std::vector<Case> cases{
        {{"--config", bad.string(), "--listen", listen, "--database", (scratch.path() / "a.sqlite").string()},
         2,
         "quellary-status: " + bad.string() + ":5:16: a maintenance window reads"},
        {{"--config", (scratch.path() / "missing.toml").string(), "--listen", listen}, 2, "cannot read the file"},
        {{"--listen", listen}, 2, "--config is required"},
        {{"--config", serverless.string(), "--listen", listen}, 2, serverless.string() + ": no server to check"},
        {{"--config", "/dev/zero", "--listen", listen}, 2, "/dev/zero: not a regular file"},
        {{"--config", scratch.path().string(), "--listen", listen}, 2, "is a folder, not a configuration file"},
        {{"--config", good.string(), "--listen", "nowhere"}, 2, "--listen needs HOST:PORT"},
        {{"--config", good.string(), "--listen", listen, "--database", garbage.string()},
         1,
         "quellary-status: cannot use the history database " + garbage.string() + ": file is not a database"},
        {{"--config", good.string(), "--listen", listen, "--database", scratch.path().string()},
         1,
         "quellary-status: cannot use the history database " + scratch.path().string() + ": unable to open"},
    };
    for (const Case& c : cases) {
        const testkit::ProgramRun run = testkit::runProgram(QUELLARY_STATUS_PROGRAM, c.arguments, scratch.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

// The threads of a running process, from /proc; -1 when it cannot be read.
int threadsOf(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The line reads like "Threads:", a tab and "4". The label is 8 characters long, and atoi
    // skips the tab after it. If the process is gone the file doesn't open, the loop doesn't run
    // and the result is -1.
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

// Makes the programs started from here find apprise in folder first, while it lives.
class AppriseOnPath {
public:
    explicit AppriseOnPath(const std::filesystem::path& folder)
        : m_old(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        // A child process gets its environment when it is started, so this object has to exist
        // before the program does. The folder goes in front of the old path, so its apprise wins
        // over an installed one, while sh and sleep are still found.
        setenv("PATH", (folder.string() + ":" + m_old).c_str(), 1);
    }
    // Puts the path back so that tests run later in the same process don't find the fake apprise.
    ~AppriseOnPath() { setenv("PATH", m_old.c_str(), 1); }
    // A copy would restore the path a second time, at the end of its own life, so there is none.
    AppriseOnPath(const AppriseOnPath&) = delete;
    AppriseOnPath& operator=(const AppriseOnPath&) = delete;

private:
    std::string m_old;
};

// A thousand servers that never answer, every check of them queued or under way, an Apprise that
// never returns and clients asking for the pages: the stop still ends at once and says so with 0,
// and the service never runs more than four threads.
TEST(StatusProgram, StopsAtOnceWithAThousandChecksUnderWayAndKeepsToFourThreads)
{
    constexpr int kServers = 1000;
    ScratchFolder scratch;
    std::vector<std::string> addresses;
    for (int i = 0; i < kServers; ++i)
        addresses.push_back("127.0." + std::to_string(84 + i / 250) + "." + std::to_string(1 + i % 250));
    const testkit::BlackHole blackHoles(addresses, 2);
    const auto apprise = scratch.path() / "apprise";
    // With exec the shell becomes the sleep instead of starting it as a child, so there is one
    // process that hangs and not two.
    testkit::writeBytes(apprise, "#!/bin/sh\nexec sleep 600\n");
    std::filesystem::permissions(apprise, std::filesystem::perms::owner_all);
    const AppriseOnPath path(scratch.path());

    // after = 1 makes the first failed check alert already, so the Apprise that never returns is
    // started early in the test. The urls entry gives the alerts somewhere to go.
    std::string text = "interval = 5\n\n[alerts]\nafter = 1\nurls = [\"json://127.0.83.99:9/\"]\n\n";
    for (int i = 0; i < kServers; ++i)
        text += "[[server]]\nname = \"Hole " + std::to_string(i) + "\"\nhost = \"" + addresses[i] + "\"\n\n";
    const auto config = scratch.path() / "status.toml";
    testkit::writeBytes(config, text);
    const std::string address = "127.0.83.10";
    ChildProgram service(QUELLARY_STATUS_PROGRAM,
                         {"--config", config.string(), "--listen", address + ":0", "--database",
                          (scratch.path() / "history.sqlite").string()},
                         scratch.path() / "service.log");
    const int port = testkit::exporterPort(service, address);
    ASSERT_GT(port, 0) << service.output();

    // Atomic because the test's thread clears it while the other one reads it. From the start of
    // that thread to its join there are only EXPECTs: an ASSERT would return early, and destroying
    // a thread that isn't joined ends the whole test program.
    std::atomic<bool> loading{true};
    std::thread pageLoad([&] {
        while (loading)
            testkit::fetch(address, port, "/");
    });
    // Every check is under way or queued by now; the first ones time out at 2.5 s and alert.
    int mostThreads = 0;
    // Samples for about 5 s, twice the 2.5 s after which the first checks time out, so the count
    // covers the connecting, the timeouts and the first alerts.
    for (int i = 0; i < 50; ++i) {
        mostThreads = std::max(mostThreads, threadsOf(service.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(service.waitForOutput("alert: hole-", std::chrono::seconds(10))) << service.output();
    mostThreads = std::max(mostThreads, threadsOf(service.pid()));
    // threadsOf gives -1 when it can't read, and the maximum starts at 0. Without this line a run
    // in which no reading worked would pass the limit of four.
    EXPECT_GE(mostThreads, 1);
    EXPECT_LE(mostThreads, 4);

    const auto stopStart = std::chrono::steady_clock::now();
    EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0) << service.output().substr(0, 4000);
    // The time is taken before the page thread is told to end, so the pages are still being asked
    // for during the stop and waiting for the join isn't counted.
    const auto took = std::chrono::steady_clock::now() - stopStart;
    loading = false;
    pageLoad.join();
    EXPECT_LT(took, std::chrono::seconds(3));
    // The line break is part of the match: a stop that was cut short writes "stopped" too, but
    // goes on with more words.
    EXPECT_NE(service.output().find("quellary-status: stopped\n"), std::string::npos);
}

// A login server that closes each connection after a pause, and a hundred SIGHUPs in a second
// while the first check waits for it: that check goes on and is counted, and no other check of
// the host starts before its turn.
TEST(StatusProgram, AHundredReloadsInASecondKeepTheCheckUnderWayAndStartNoOther)
{
    ScratchFolder scratch;
    const std::string slowHost = "127.0.82.30";
    testkit::FakeServerScript script;
    // The check stays open for 1.5 s, longer than the hundred signals at 10 ms each are meant to
    // take, so the reloads come while it is still waiting.
    script.pauseBeforeFirstByte = std::chrono::milliseconds(1500);
    script.send = {0x00};
    script.then = testkit::FakeServerScript::Then::Close;
    testkit::FakeServer slowLogin(slowHost, 2106, script);
    const auto config = scratch.path() / "status.toml";
    // At 30 s the second check lies beyond the whole test, so any second connection can only come
    // from a reload.
    testkit::writeBytes(config, "interval = 30\n\n[[server]]\nname = \"Slow\"\nhost = \"" + slowHost + "\"\n");
    const std::string address = "127.0.82.31";
    ChildProgram service(QUELLARY_STATUS_PROGRAM,
                         {"--config", config.string(), "--listen", address + ":0", "--database",
                          (scratch.path() / "history.sqlite").string()},
                         scratch.path() / "service.log");
    const int port = testkit::exporterPort(service, address);
    ASSERT_GT(port, 0) << service.output();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The signals must not start before the check has connected, otherwise they would try a reload
    // before the check and not during it.
    while (slowLogin.connectionsAccepted() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(slowLogin.connectionsAccepted(), 1);
    for (int i = 0; i < 100; ++i) {
        kill(service.pid(), SIGHUP);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One such line is enough. Signals of the same kind that arrive while one is pending are
    // merged, so a hundred signals don't have to give a hundred reloads.
    ASSERT_TRUE(service.waitForOutput("reloaded " + config.string(), std::chrono::seconds(5))) << service.output();

    // The first check's result is the server's state.
    const auto stateOfSlow = [&] {
        const nlohmann::json servers = serversOf(Service{port, address});
        return servers.contains("servers") ? servers["servers"][0].value("state", "") : std::string();
    };
    const auto checked = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop ends on any state but "unknown", including the empty text that stands for an answer
    // without servers. That is why both are ruled out afterwards.
    while (stateOfSlow() == "unknown" && std::chrono::steady_clock::now() < checked)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string state = stateOfSlow();
    EXPECT_TRUE(state != "unknown" && !state.empty()) << state << "\n" << service.output();
    // Its next turn is 30 s on: no check meanwhile, however many reloads came.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(slowLogin.connectionsAccepted(), 1) << service.output();

    // SIGHUPs just before and after the stop hold it up in no way.
    for (int i = 0; i < 20; ++i)
        kill(service.pid(), SIGHUP);
    const auto stopStart = std::chrono::steady_clock::now();
    // The SIGTERM is sent by hand so that a SIGHUP can follow it directly; stop() then waits for
    // the end and gives the exit code. The 20 signals before it leave reloads to be dealt with
    // just as the stop arrives.
    kill(service.pid(), SIGTERM);
    kill(service.pid(), SIGHUP);
    EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0) << service.output();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(2));
}

// A service manager may signal again while the stop ends (a second SIGTERM, a late SIGHUP):
// however late one comes, the process ends by itself with the stop's own exit, not killed.
TEST(StatusProgram, SignalsThatComeWhileItStopsNeverKillIt)
{
    ScratchFolder scratch;
    const auto config = scratch.path() / "status.toml";
    testkit::writeBytes(config, "interval = 30\n\n[[server]]\nname = \"Nobody\"\nhost = \"127.0.82.36\"\n");
    const std::string address = "127.0.82.37";
    // Where a signal lands in the shutdown differs from run to run, so three rounds give it more
    // chances. They share the database file, so each round also opens what the one before it
    // closed.
    for (int round = 0; round < 3; ++round) {
        ChildProgram service(QUELLARY_STATUS_PROGRAM,
                             {"--config", config.string(), "--listen", address + ":0", "--database",
                              (scratch.path() / "history.sqlite").string()},
                             scratch.path() / "service.log");
        // Signals begin once the program is listening, so it is the stop that is tried here and
        // not the start.
        ASSERT_GT(testkit::exporterPort(service, address), 0) << service.output();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Sends both signals about every 200 microseconds until the process is gone, so some of
        // them fall into the very last steps of the shutdown. The 10 s keep a program that doesn't
        // end from holding the test up.
        while (service.running() && std::chrono::steady_clock::now() < deadline) {
            kill(service.pid(), SIGTERM);
            kill(service.pid(), SIGHUP);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_EQ(service.stop(std::chrono::seconds(1)), 0) << service.output();
    }
}

// Another program holds the database's write lock: the writes wait, but /healthz and the badges
// answer at once; a stop that cannot write what waits says so by its exit: cut short at its
// limit, or ended by the write's failure.
TEST(StatusProgram, ALockedDatabaseNeverHoldsUpTheAnswersAndAStopThatCannotWriteFails)
{
    ScratchFolder scratch;
    const std::string upHost = "127.0.82.40";
    testkit::FakeServer login(upHost, 2106, {testkit::capturedGreeting("login-greeting-186.hex")});
    testkit::FakeServer game(upHost, 7777, {});
    const auto config = scratch.path() / "status.toml";
    const auto database = scratch.path() / "history.sqlite";
    testkit::writeBytes(config, "interval = 5\n\n[[server]]\nname = \"Up\"\nhost = \"" + upHost + "\"\n");
    const std::string address = "127.0.82.41";
    ChildProgram service(QUELLARY_STATUS_PROGRAM,
                         {"--config", config.string(), "--listen", address + ":0", "--database", database.string()},
                         scratch.path() / "service.log");
    const int port = testkit::exporterPort(service, address);
    ASSERT_GT(port, 0) << service.output();
    // Waits for the first check before the lock is taken, so that the badge has a state to show
    // and the database has been set up.
    ASSERT_EQ(checkedServers(Service{port, address}, 1)["servers"].size(), 1u);

    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &lock), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without writing anything; a plain BEGIN would
    // take none until its first write.
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(lock);
    // A check or two comes and waits to be written meanwhile, and a client asks for the pages
    // that read history (they may wait; the rest must not).
    std::atomic<bool> loading{true};
    // These requests may be slow, so they run in a thread of their own and aren't timed. As it has
    // to be joined, nothing before the join may leave the test early, hence only EXPECTs in
    // between.
    std::thread pageLoad([&] {
        while (loading) {
            testkit::fetch(address, port, "/server/up");
            testkit::fetch(address, port, "/");
        }
    });
    std::chrono::steady_clock::duration slowest{};
    // 40 rounds with a pause of 200 ms last at least 8 s. With an interval of 5 s a check falls
    // due in that time, so a result is waiting to be written while the answers are timed.
    for (int i = 0; i < 40; ++i) {
        for (const char* target : {"/healthz", "/badge/up/status.svg"}) {
            const auto start = std::chrono::steady_clock::now();
            const auto answer = testkit::fetch(address, port, target);
            // Keeps the worst single request, connection included, since an average would hide one
            // answer that had to wait for the lock.
            slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
            EXPECT_EQ(answer.status, 200) << target;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    loading = false;
    pageLoad.join();
    EXPECT_LT(slowest, std::chrono::milliseconds(500));

    const auto stopStart = std::chrono::steady_clock::now();
    // The lock is still held during the stop and is given up only after it has returned. Released
    // earlier, it would let the waiting checks be written, and the stop would rightly end with 0.
    const int exitCode = service.stop(std::chrono::seconds(10));
    const auto took = std::chrono::steady_clock::now() - stopStart;
    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(lock);
    EXPECT_NE(exitCode, 0) << service.output();
    const std::string output = service.output();
    // Which of the two endings comes depends on whether the stop's limit or the failure of the
    // write is first, so either is accepted. The second needs both of its messages.
    const bool cutShort = output.find("stopped (work still under way was cut short)") != std::string::npos;
    const bool notWritten = output.find("checks could not be written before the stop") != std::string::npos &&
                            output.find("stopped, without some checks written") != std::string::npos;
    EXPECT_TRUE(cutShort || notWritten) << output;
    // Well under the 10 s that stop() was given, so the service has to end by its own limit and
    // not by the test's.
    EXPECT_LT(took, std::chrono::milliseconds(5500));
}

} // namespace
} // namespace quellary::status
