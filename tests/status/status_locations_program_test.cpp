// Three instances of the real program, each in a network namespace of its own with the same
// servers on its own loopback, sharing one PostgreSQL of the test's own through its Unix socket
// (sockets in the file system cross network namespaces). nftables cuts one namespace off a server.
#include "tests/exporter/child_program.h"
#include "tests/status/http_fetch.h"
#include "tests/support/fake_server.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/postgres_server.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sched.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <sstream>
#include <thread>

namespace quellary {
namespace {

using testkit::ChildProgram;
using namespace std::chrono_literals;

constexpr const char* kServiceAddress = "127.0.89.100";
constexpr const char* kAdenHost = "127.0.89.1";  // cut off from some locations
constexpr const char* kGiranHost = "127.0.89.2"; // reachable from every one
constexpr int kInterval = 5;
const std::array<std::string, 3> kLocations{"frankfurt", "moscow", "sao-paulo"};

// A thread in a network namespace of its own, with its loopback up: what it runs opens its
// sockets there, and the programs it starts run there.
class Namespace {
public:
    Namespace()
        : m_thread([this] { serve(); })
    {
        ok = run([] { return ::unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0; });
    }
    ~Namespace()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Namespace(const Namespace&) = delete;
    Namespace& operator=(const Namespace&) = delete;

    // Runs work in the namespace's thread and gives its result.
    template <typename Work>
    auto run(Work work) -> decltype(work())
    {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        {
            const std::lock_guard lock(m_mutex);
            m_tasks.push([&task] { task(); });
        }
        m_wake.notify_one();
        return result.get();
    }
    // Runs a shell command in the namespace; whether it succeeded.
    bool shell(const std::string& command)
    {
        return run([&] { return std::system(command.c_str()) == 0; });
    }

    bool ok = false;

private:
    void serve()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_ending || !m_tasks.empty(); });
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::queue<std::function<void()>> m_tasks;
    bool m_ending = false;
    std::thread m_thread;
};

// One location: its namespace, its fake servers and its instance.
struct Location {
    std::string name;
    std::unique_ptr<Namespace> space = std::make_unique<Namespace>();
    std::vector<std::unique_ptr<testkit::FakeServer>> servers;
    std::unique_ptr<ChildProgram> service;
    int port = 0;

    nlohmann::json api()
    {
        const testkit::Fetched fetched =
            space->run([&] { return testkit::fetch(kServiceAddress, port, "/api/v1/servers"); });
        return fetched.status == 200 ? nlohmann::json::parse(fetched.body, nullptr, false) : nlohmann::json();
    }
};

bool within(std::chrono::seconds limit, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(200ms);
    }
    return true;
}

// server's entry in an API document; null when it has none.
nlohmann::json serverIn(const nlohmann::json& api, const std::string& slug)
{
    if (api.is_object() && api.contains("servers"))
        for (const nlohmann::json& server : api["servers"])
            if (server["slug"] == slug)
                return server;
    return {};
}

// What location sees of slug from place, as an instance's API says: "up", "down", … or "".
std::string seenFrom(const nlohmann::json& server, const std::string& place)
{
    if (server.is_object())
        for (const nlohmann::json& location : server["locations"])
            if (location["location"] == place && !location["silent"].get<bool>())
                return location["state"];
    return {};
}

std::string lines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class StatusLocations : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "network namespaces and nftables need root (CI runs this as root)";
        ASSERT_TRUE(postgres.running());
        uri = postgres.freshDatabase();
        // Alerts go through a stand-in for apprise that notes each one in a file, which every
        // namespace sees.
        const auto bin = scratch.path() / "bin";
        std::filesystem::create_directories(bin);
        testkit::writeBytes(bin / "apprise", "#!/bin/sh\nfor word in \"$@\"; do case \"$word\" in --title=*) echo \"$word\" >> " +
                                                 (scratch.path() / "alerts.log").string() + ";; esac; done\n");
        std::filesystem::permissions(bin / "apprise", std::filesystem::perms::owner_all);
        ::setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
    }

    // Starts each location's instance, with fake login and game servers for hosts in its namespace.
    void start(const std::vector<std::string>& servedHosts, const std::string& alerts)
    {
        for (const std::string& name : kLocations) {
            Location& location = locations.emplace_back();
            location.name = name;
            ASSERT_TRUE(location.space->ok) << "cannot make a network namespace";
            const auto config = scratch.path() / (name + ".toml");
            std::string text = "interval = " + std::to_string(kInterval) + "\nlocation = \"" + name + "\"\n" + alerts;
            for (const char* host : {kAdenHost, kGiranHost})
                text += "\n[[server]]\nname = \"" + std::string(host == kAdenHost ? "Aden" : "Giran") + "\"\nhost = \"" +
                    host + "\"\n";
            testkit::writeBytes(config, text);
            location.space->run([&] {
                for (const std::string& host : servedHosts) {
                    location.servers.push_back(std::make_unique<testkit::FakeServer>(
                        host, 2106, testkit::FakeServerScript{testkit::capturedGreeting("login-greeting-186.hex")}));
                    location.servers.push_back(std::make_unique<testkit::FakeServer>(host, 7777, testkit::FakeServerScript{}));
                }
                location.service = std::make_unique<ChildProgram>(
                    QUELLARY_STATUS_PROGRAM,
                    std::vector<std::string>{"--config", config.string(), "--listen", std::string(kServiceAddress) + ":0",
                                             "--database", uri},
                    scratch.path() / (name + ".log"));
            });
            location.port = testkit::exporterPort(*location.service, kServiceAddress);
            ASSERT_GT(location.port, 0) << location.service->output();
        }
    }

    void TearDown() override
    {
        for (Location& location : locations)
            if (location.service) {
                EXPECT_EQ(location.service->stop(10s), 0) << location.name << ": " << location.service->output();
            }
    }

    testkit::ScratchFolder scratch;
    testkit::PostgresServer postgres;
    std::string uri;
    std::vector<Location> locations = [] { std::vector<Location> made; made.reserve(3); return made; }();
};

TEST_F(StatusLocations, OneLocationCutOffLeavesAServerUpWithoutAlertTwoMakeItDownWithOneAlert)
{
    start({kAdenHost, kGiranHost}, "[alerts]\nurls = [\"json://localhost/\"]\nafter = 1\n");
    ASSERT_EQ(locations.size(), 3u);
    // Every instance sees both servers up from all three locations.
    const auto everywhere = [&](const std::string& slug, const std::function<bool(const nlohmann::json&)>& holds) {
        for (Location& location : locations)
            if (!holds(serverIn(location.api(), slug)))
                return false;
        return true;
    };
    ASSERT_TRUE(within(30s, [&] {
        return everywhere("aden", [](const nlohmann::json& server) {
            return server.is_object() && server["state"] == "up" && server["locations"].size() == 3 &&
                seenFrom(server, "frankfurt") == "up" && seenFrom(server, "moscow") == "up" &&
                seenFrom(server, "sao-paulo") == "up";
        });
    })) << locations[0].api().dump(1);

    // A second instance in frankfurt is refused: one instance per location.
    {
        std::unique_ptr<ChildProgram> second = locations[0].space->run([&] {
            return std::make_unique<ChildProgram>(
                QUELLARY_STATUS_PROGRAM,
                std::vector<std::string>{"--config", (scratch.path() / "frankfurt.toml").string(), "--listen",
                                         std::string(kServiceAddress) + ":0", "--database", uri},
                scratch.path() / "second.log");
        });
        EXPECT_TRUE(within(10s, [&] { return !second->running(); }));
        EXPECT_EQ(second->stop(1s), 1);
        EXPECT_NE(second->output().find("another quellary-status checks from \"frankfurt\""), std::string::npos)
            << second->output();
    }

    // Frankfurt cannot reach Aden: it stays up, unreachable from frankfurt, in every instance.
    ASSERT_TRUE(locations[0].space->shell("nft add table inet cut && nft add chain inet cut out "
                                          "'{ type filter hook output priority 0; }' && "
                                          "nft add rule inet cut out ip daddr " + std::string(kAdenHost) + " drop"));
    ASSERT_TRUE(within(30s, [&] {
        return everywhere("aden", [](const nlohmann::json& server) { return seenFrom(server, "frankfurt") == "down"; });
    })) << locations[1].api().dump(1);
    std::this_thread::sleep_for(std::chrono::seconds(2 * kInterval)); // each location checks it again meanwhile
    for (Location& location : locations) {
        const nlohmann::json aden = serverIn(location.api(), "aden");
        EXPECT_EQ(aden["state"], "up") << location.name << ": " << aden.dump(1);
        EXPECT_EQ(aden["unreachable_from"], nlohmann::json::array({"frankfurt"})) << location.name;
        EXPECT_EQ(serverIn(location.api(), "giran")["state"], "up") << location.name;
    }
    EXPECT_EQ(lines(scratch.path() / "alerts.log"), "");

    // Moscow cannot either: two of three, it is down everywhere, and one alert went out.
    ASSERT_TRUE(locations[1].space->shell("nft add table inet cut && nft add chain inet cut out "
                                          "'{ type filter hook output priority 0; }' && "
                                          "nft add rule inet cut out ip daddr " + std::string(kAdenHost) + " drop"));
    ASSERT_TRUE(within(30s, [&] {
        return everywhere("aden", [](const nlohmann::json& server) { return server["state"] == "down"; });
    })) << locations[2].api().dump(1);
    // Each instance judges it down at its next check of it; any second alert would come by then.
    std::this_thread::sleep_for(std::chrono::seconds(kInterval + 2));
    EXPECT_EQ(lines(scratch.path() / "alerts.log"), "--title=Aden is down\n");
    for (Location& location : locations) {
        EXPECT_EQ(serverIn(location.api(), "giran")["state"], "up") << location.name;
        EXPECT_EQ(seenFrom(serverIn(location.api(), "aden"), "sao-paulo"), "up") << location.name;
    }
}

TEST_F(StatusLocations, PostgresStoppedFor30SecondsLosesNoCheckOfAnyLocation)
{
    start({}, ""); // nothing listens: every check is a quick refusal
    ASSERT_EQ(locations.size(), 3u);
    const auto checkedTwiceEverywhere = [&] {
        return postgres.psql("SELECT count(*) FROM (SELECT server, location FROM checks GROUP BY server, location "
                             "HAVING count(*) >= 2) t",
                             "test_1") == "6";
    };
    ASSERT_TRUE(within(30s, checkedTwiceEverywhere));

    ASSERT_TRUE(postgres.stop());
    const std::int64_t outageFrom = std::time(nullptr);
    std::this_thread::sleep_for(30s);
    const std::int64_t outageTo = std::time(nullptr);
    // Meanwhile every instance served its pages.
    for (Location& location : locations)
        EXPECT_EQ(serverIn(location.api(), "aden")["state"], "down") << location.name;
    ASSERT_TRUE(postgres.start());
    ASSERT_TRUE(within(30s, [&] {
        for (Location& location : locations)
            if (location.service->output().find("history: writing again") == std::string::npos)
                return false;
        return true;
    }));
    std::this_thread::sleep_for(std::chrono::seconds(kInterval)); // and a check of each after it
    for (Location& location : locations)
        EXPECT_EQ(location.service->stop(10s), 0) << location.name << ": " << location.service->output(); // all written

    // Each server's checks from each location follow each other at the interval, the outage's among them.
    std::istringstream rows(postgres.psql("SELECT s.slug, l.name, c.time FROM checks c JOIN servers s ON s.id = c.server "
                                          "JOIN locations l ON l.id = c.location ORDER BY 1, 2, 3",
                                          "test_1"));
    std::map<std::string, std::vector<std::int64_t>> times;
    for (std::string row; std::getline(rows, row);) {
        const std::size_t last = row.rfind('|');
        times[row.substr(0, last)].push_back(std::stoll(row.substr(last + 1)));
    }
    ASSERT_EQ(times.size(), 6u);
    for (const auto& [serverAt, checks] : times) {
        ASSERT_GE(checks.size(), 8u) << serverAt;
        for (std::size_t i = 2; i < checks.size(); ++i)
            EXPECT_LE(checks[i] - checks[i - 1], kInterval + 2) << serverAt << ": a check lost before " << checks[i];
        EXPECT_GE(std::count_if(checks.begin(), checks.end(),
                                [&](std::int64_t time) { return time > outageFrom && time < outageTo; }),
                  5)
            << serverAt;
        EXPECT_GT(checks.back(), outageTo) << serverAt;
    }
}

} // namespace
} // namespace quellary
