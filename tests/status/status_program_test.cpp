// quellary-status as people run it: a configuration, fake login and game servers on loopback,
// and the pages, API and signals seen from outside.

#include "tests/exporter/child_program.h"
#include "tests/support/fake_server.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"
#include "tests/status/http_fetch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <thread>

namespace quellary::status {
namespace {

using testkit::ChildProgram;
using testkit::ScratchFolder;

constexpr const char* kServiceAddress = "127.0.82.10";
constexpr const char* kUpHost = "127.0.82.1";      // login greeting and game server
constexpr const char* kPartialHost = "127.0.82.2"; // login greeting only
constexpr const char* kDownHost = "127.0.82.3";    // nothing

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
    int port;
    testkit::Fetched get(const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers = {}) const
    {
        return testkit::fetch(kServiceAddress, port, target, headers);
    }
};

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    nlohmann::json servers;
    while (std::chrono::steady_clock::now() < deadline) {
        servers = serversOf(client);
        if (servers.contains("servers") && servers["servers"].size() == count) {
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

std::map<std::string, std::string> statesBySlug(const nlohmann::json& servers)
{
    std::map<std::string, std::string> states;
    for (const auto& server : servers["servers"])
        states[server["slug"].get<std::string>()] = server["state"].get<std::string>();
    return states;
}

bool waitForOutput(ChildProgram& program, const std::string& text, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (program.output().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(StatusProgram, ChecksServesReloadsStopsAndKeepsItsHistory)
{
    ScratchFolder scratch;
    testkit::FakeServer upLogin(kUpHost, 2106, {testkit::capturedGreeting("login-greeting-186.hex")});
    testkit::FakeServer upGame(kUpHost, 7777, {});
    testkit::FakeServer partialLogin(kPartialHost, 2106, {testkit::capturedGreeting("login-greeting-186.hex")});
    const auto config = scratch.path() / "status.toml";
    const auto database = scratch.path() / "history.sqlite";
    testkit::writeBytes(config, configText(true));
    const std::vector<std::string> arguments{"--config", config.string(), "--listen", std::string(kServiceAddress) + ":0",
                                             "--database", database.string()};
    {
        ChildProgram service(QUELLARY_STATUS_PROGRAM, arguments, scratch.path() / "service.log");
        const int port = testkit::exporterPort(service, kServiceAddress);
        ASSERT_GT(port, 0) << service.output();
        const Service client{port};

        const nlohmann::json servers = checkedServers(client, 3);
        EXPECT_EQ(statesBySlug(servers), (std::map<std::string, std::string>{
                                             {"aden-main", "up"}, {"giran", "partial"}, {"dion", "down"}}))
            << servers.dump();
        EXPECT_EQ(servers["servers"][0]["greeting_form"], "encrypted") << servers.dump();
        EXPECT_EQ(servers["servers"][0]["group"], "Europe");

        struct Case {
            std::string target;
            std::string contentType;
            std::string contains;
        };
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
        EXPECT_TRUE(waitForOutput(service, "alert: dion down", std::chrono::seconds(20))) << service.output();
        EXPECT_TRUE(waitForOutput(service, "alert: giran partial", std::chrono::seconds(20))) << service.output();

        // A bad file on SIGHUP keeps the servers; a good one changes them.
        testkit::writeBytes(config, configText(true) + "\ninterval = 3\n");
        kill(service.pid(), SIGHUP);
        ASSERT_TRUE(waitForOutput(service, "reload refused, the configuration in use stays: " + config.string() + ":",
                                  std::chrono::seconds(10)))
            << service.output();
        EXPECT_EQ(serversOf(client)["servers"].size(), 3u);
        testkit::writeBytes(config, configText(false));
        kill(service.pid(), SIGHUP);
        ASSERT_TRUE(waitForOutput(service, "reloaded " + config.string() + ": 2 servers", std::chrono::seconds(10)))
            << service.output();
        const nlohmann::json reloaded = serversOf(client);
        EXPECT_EQ(statesBySlug(reloaded), (std::map<std::string, std::string>{{"aden-main", "up"}, {"dion", "down"}}))
            << reloaded.dump();

        const auto stopStart = std::chrono::steady_clock::now();
        EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0) << service.output();
        EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(5));
    }
    {
        // Started again on the same database: the history is there before the first new check counts.
        ChildProgram service(QUELLARY_STATUS_PROGRAM, arguments, scratch.path() / "service-2.log");
        const int port = testkit::exporterPort(service, kServiceAddress);
        ASSERT_GT(port, 0) << service.output();
        const Service client{port};
        const nlohmann::json servers = serversOf(client);
        ASSERT_EQ(servers["servers"].size(), 2u) << servers.dump();
        EXPECT_EQ(servers["servers"][0]["uptime"]["24h"], 1.0) << servers.dump();
        EXPECT_EQ(servers["servers"][1]["uptime"]["24h"], 0.0) << servers.dump();
        EXPECT_EQ(service.stop(std::chrono::seconds(10)), 0);
    }
}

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
    testkit::writeBytes(garbage, std::string(4096, 'g'));
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string error;
    };
    const std::string listen = "127.0.82.20:0";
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

} // namespace
} // namespace quellary::status
