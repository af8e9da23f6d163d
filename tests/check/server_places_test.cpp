#include "check/host_checker.h"
#include "check/server_places.h"

#include "tests/support/fake_resolver.h"
#include "tests/support/fake_server.h"
#include "tests/support/quick_limits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

namespace quellary {
namespace {

using testkit::FakeResolver;
using testkit::FakeServer;
using testkit::quickCheckerOptions;
using namespace std::chrono_literals;

struct HostAndPortCase {
    const char* text;
    std::optional<std::string> host; // none: refused
    std::uint16_t port = 0;
};

TEST(HostAndPort, ReadsTheShortAndTheLongFormAndRefusesTheRest)
{
    const HostAndPortCase cases[] = {
        {"game.example", "game.example", 7777},
        {"10.0.0.5:7778", "10.0.0.5", 7778},
        {"a:1", "a", 1},
        {"a:65535", "a", 65535},
        {"a:65536", std::nullopt},
        {"a:0", std::nullopt},
        {"a:", std::nullopt},
        {":7777", std::nullopt},
        {"", std::nullopt},
        {"a:+77", std::nullopt},
        {"a:77x", std::nullopt},
        {"a:7777:1", std::nullopt},
        {"a:0000080", std::nullopt},
        {"a b:7777", std::nullopt},
        {"a\t", std::nullopt},
    };
    for (const HostAndPortCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<HostAndPort> read = hostAndPortOf(c.text, kGameServerPort, error);
        ASSERT_EQ(read.has_value(), c.host.has_value()) << error;
        if (!read) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(read->host, *c.host);
        EXPECT_EQ(read->port, c.port);
    }
}

HostCheckResult checkOnce(std::shared_ptr<Resolver> resolver, const std::string& host, ServerPlaces places)
{
    HostChecker checker(quickCheckerOptions(std::move(resolver)));
    std::promise<HostCheckResult> ended;
    checker.check(host, std::move(places), quickCheckerOptions().limits, std::nullopt,
                  [&](HostCheckResult result) { ended.set_value(std::move(result)); });
    std::future<HostCheckResult> result = ended.get_future();
    if (result.wait_for(10s) != std::future_status::ready)
        throw std::runtime_error("the check did not end");
    return result.get();
}

TEST(ServerPlaces, EachServerIsProbedWhereItIsAndNowhereElse)
{
    // Servers on the usual ports of both addresses see nothing.
    FakeServer usualLogin("127.0.91.1", kLoginServerPort, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer usualGame("127.0.91.1", kGameServerPort, {});
    FakeServer usualGameElsewhere("127.0.91.2", kGameServerPort, {});
    FakeServer login("127.0.91.1", 12106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.91.2", 17777, {});
    auto resolver = std::make_shared<FakeResolver>();
    resolver->names["game.test"] = {Ipv4Address{127, 0, 91, 2}};

    const HostCheckResult result = checkOnce(resolver, "127.0.91.1", {12106, "game.test", 17777});

    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.login.greeting, (std::vector<std::uint8_t>{0x03, 0xAB, 0x0C}));
    EXPECT_EQ(result.address, (Ipv4Address{127, 0, 91, 1}));
    EXPECT_EQ(result.gameAddress, (Ipv4Address{127, 0, 91, 2}));
    EXPECT_EQ(result.places, (ServerPlaces{12106, "game.test", 17777}));
    EXPECT_TRUE(login.waitForClosedConnections(1, 2s));
    EXPECT_TRUE(game.waitForClosedConnections(1, 2s));
    EXPECT_EQ(login.connectionsAccepted(), 1);
    EXPECT_EQ(game.connectionsAccepted(), 1);
    EXPECT_EQ(usualLogin.connectionsAccepted(), 0);
    EXPECT_EQ(usualGame.connectionsAccepted(), 0);
    EXPECT_EQ(usualGameElsewhere.connectionsAccepted(), 0);
}

TEST(ServerPlaces, AGameHostThatIsNotFoundFailsTheGameProbeAlone)
{
    FakeServer login("127.0.91.3", 12106, {.send = {0x03, 0xAB, 0x0C}});
    auto resolver = std::make_shared<FakeResolver>();

    const HostCheckResult result = checkOnce(resolver, "127.0.91.3", {12106, "nowhere.test", kGameServerPort});

    EXPECT_TRUE(result.login.answered());
    EXPECT_EQ(result.game.state(), ProbeState::NotFound);
    EXPECT_FALSE(result.gameAddress);
    EXPECT_EQ(resolver->asked, std::vector<std::string>{"nowhere.test"});
    EXPECT_EQ(login.connectionsAccepted(), 1);
}

TEST(ServerPlaces, AGameServerElsewhereIsProbedThoughTheLoginHostIsNotFound)
{
    FakeServer game("127.0.91.7", 17777, {});
    auto resolver = std::make_shared<FakeResolver>();
    resolver->names["game.test"] = {Ipv4Address{127, 0, 91, 7}};

    const HostCheckResult result = checkOnce(resolver, "nowhere.test", {kLoginServerPort, "game.test", 17777});

    EXPECT_EQ(result.login.state(), ProbeState::NotFound);
    EXPECT_TRUE(result.game.answered());
    EXPECT_FALSE(result.address);
    EXPECT_EQ(result.gameAddress, (Ipv4Address{127, 0, 91, 7}));
    EXPECT_TRUE(game.waitForClosedConnections(1, 2s));
    EXPECT_EQ(game.connectionsAccepted(), 1);

    // Neither found: both fail, each with its own lookup's failure.
    const HostCheckResult neither = checkOnce(resolver, "nowhere.test", {kLoginServerPort, "gone.test", 17777});
    EXPECT_EQ(neither.login.state(), ProbeState::NotFound);
    EXPECT_EQ(neither.game.state(), ProbeState::NotFound);
    EXPECT_EQ(game.connectionsAccepted(), 1);
}

TEST(ServerPlaces, ChecksOfOneLoginAddressNeverOverlapWhereverTheirGameServersAre)
{
    // The login server holds each connection for a while: a second check at once would show as
    // a second connection open while the first still is.
    testkit::FakeServerScript slowGreeting{.send = {0x03, 0xAB, 0x0C}, .pauseBeforeFirstByte = 150ms};
    FakeServer login("127.0.91.8", kLoginServerPort, slowGreeting);
    FakeServer gameA("127.0.91.9", kGameServerPort, {});
    FakeServer gameB("127.0.91.10", kGameServerPort, {});
    HostChecker checker(quickCheckerOptions());
    std::promise<HostCheckResult> first;
    std::promise<HostCheckResult> second;
    checker.check("127.0.91.8", {kLoginServerPort, "127.0.91.9", kGameServerPort}, quickCheckerOptions().limits,
                  std::nullopt, [&](HostCheckResult result) { first.set_value(std::move(result)); });
    checker.check("127.0.91.8", {kLoginServerPort, "127.0.91.10", kGameServerPort}, quickCheckerOptions().limits,
                  std::nullopt, [&](HostCheckResult result) { second.set_value(std::move(result)); });
    auto firstResult = first.get_future();
    auto secondResult = second.get_future();
    ASSERT_EQ(firstResult.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(secondResult.wait_for(10s), std::future_status::ready);
    const HostCheckResult a = firstResult.get();
    const HostCheckResult b = secondResult.get();
    EXPECT_TRUE(a.ok());
    EXPECT_TRUE(b.ok());
    // One waited for the other's whole check, greeting included.
    EXPECT_GE(std::max(a.queuedSeconds, b.queuedSeconds), 0.1);
    EXPECT_EQ(gameA.connectionsAccepted(), 1);
    EXPECT_EQ(gameB.connectionsAccepted(), 1);
}

TEST(ServerPlaces, TheGameServerOnTheLoginHostsOtherPortNeedsNoSecondLookup)
{
    FakeServer login("127.0.91.4", kLoginServerPort, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer usualGame("127.0.91.4", kGameServerPort, {});
    FakeServer game("127.0.91.4", 7778, {});
    auto resolver = std::make_shared<FakeResolver>();
    resolver->names["both.test"] = {Ipv4Address{127, 0, 91, 4}};

    const HostCheckResult result = checkOnce(resolver, "both.test", {kLoginServerPort, "", 7778});

    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.gameAddress, result.address);
    EXPECT_EQ(resolver->asked, std::vector<std::string>{"both.test"});
    EXPECT_EQ(game.connectionsAccepted(), 1);
    EXPECT_EQ(usualGame.connectionsAccepted(), 0);
}

TEST(ServerPlaces, AClosedGamePortElsewhereFailsOnlyTheGameProbe)
{
    FakeServer login("127.0.91.5", kLoginServerPort, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer gameOnTheLoginHost("127.0.91.5", kGameServerPort, {});

    const HostCheckResult result =
        checkOnce(std::make_shared<FakeResolver>(), "127.0.91.5", {kLoginServerPort, "127.0.91.6", kGameServerPort});

    EXPECT_TRUE(result.login.answered());
    EXPECT_EQ(result.game.state(), ProbeState::Refused);
    EXPECT_EQ(gameOnTheLoginHost.connectionsAccepted(), 0);
}

} // namespace
} // namespace quellary
