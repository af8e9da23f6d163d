#include "check/check_hosts.h"
#include "check/host_checker.h"
#include "check/server_probes.h"

#include "check/tcp_client.h"
#include "process/loop_threads.h"
#include "tests/support/black_hole.h"
#include "tests/support/check_all.h"
#include "tests/support/fake_resolver.h"
#include "tests/support/fake_server.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/quick_limits.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <poll.h>
#endif

namespace quellary {
namespace {

using testkit::checkAll;
using testkit::FakeResolver;
using testkit::FakeServer;
using testkit::FakeServerScript;
using Then = FakeServerScript::Then;
using testkit::quickCheckerOptions;
using testkit::quickClientOptions;
using namespace std::chrono_literals;

// Listens on port 2106 of some loopback addresses, keeps every connection open until the client
// closes it, and counts how many were open at once: the checks in flight, as servers see them.
class ConcurrencyGauge {
public:
    explicit ConcurrencyGauge(const std::vector<std::string>& addresses)
    {
        for (const std::string& address : addresses) {
            auto acceptor = std::make_unique<boost::asio::ip::tcp::acceptor>(
                m_io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4(address), kLoginServerPort));
            acceptNext(*acceptor);
            m_acceptors.push_back(std::move(acceptor));
        }
        m_thread = std::thread([this] { m_io.run_for(60s); });
    }
    ~ConcurrencyGauge()
    {
        m_io.stop();
        m_thread.join();
    }

    int mostOpenAtOnce() const { return m_most; }
    int accepted() const { return m_accepted; }

private:
    void acceptNext(boost::asio::ip::tcp::acceptor& acceptor)
    {
        auto socket = std::make_shared<boost::asio::ip::tcp::socket>(m_io);
        acceptor.async_accept(*socket, [this, &acceptor, socket](boost::system::error_code error) {
            if (error)
                return;
            ++m_accepted;
            m_most = std::max(m_most.load(), ++m_open);
            auto byte = std::make_shared<std::array<char, 1>>();
            socket->async_read_some(boost::asio::buffer(*byte), [this, socket, byte](boost::system::error_code, std::size_t) {
                --m_open; // the client closed (it never sends)
            });
            acceptNext(acceptor);
        });
    }

    boost::asio::io_context m_io;
    std::vector<std::unique_ptr<boost::asio::ip::tcp::acceptor>> m_acceptors;
    std::thread m_thread;
    std::atomic<int> m_open{0};
    std::atomic<int> m_most{0};
    std::atomic<int> m_accepted{0};
};

// Where the checks' connections run: on the checker's loop alone, on probe threads of the
// checker's own, on one and the checker's loop in turn, or on loops of the caller's (a check
// asked for on one of them keeps to it).
enum class ProbeLoops { CheckersLoop, TwoProbeThreads, ProbeThreadAndCheckersLoop, ThreeCallersLoops };

class HostCheckerLoops : public ::testing::TestWithParam<ProbeLoops> {
protected:
    // options, with the connections' loops of the case.
    HostCheckerOptions onTheLoops(HostCheckerOptions options)
    {
        switch (GetParam()) {
        case ProbeLoops::CheckersLoop:
            break;
        case ProbeLoops::TwoProbeThreads:
            options.probeThreads = 2;
            break;
        case ProbeLoops::ProbeThreadAndCheckersLoop:
            options.probeThreads = 1;
            options.probesOnCheckersLoopToo = true;
            break;
        case ProbeLoops::ThreeCallersLoops:
            m_loops = std::make_unique<LoopThreads>(3);
            options.probeLoops = m_loops->loops();
            break;
        }
        return options;
    }

    // A loop of the caller's that the checks' connections may run on, or null.
    boost::asio::io_context* callersLoop() const { return m_loops ? m_loops->loops().front() : nullptr; }

private:
    std::unique_ptr<LoopThreads> m_loops; // outlives the checker of the test
};

std::string nameOf(ProbeLoops loops)
{
    switch (loops) {
    case ProbeLoops::CheckersLoop:
        return "OnTheCheckersLoop";
    case ProbeLoops::TwoProbeThreads:
        return "TwoProbeThreads";
    case ProbeLoops::ProbeThreadAndCheckersLoop:
        return "ProbeThreadAndCheckersLoop";
    case ProbeLoops::ThreeCallersLoops:
        return "ThreeCallersLoops";
    }
    return "Unknown";
}

// Test names and failures show the case by its name, not its bytes.
void PrintTo(ProbeLoops loops, std::ostream* out)
{
    *out << nameOf(loops);
}

INSTANTIATE_TEST_SUITE_P(ProbeLoops, HostCheckerLoops,
                         ::testing::Values(ProbeLoops::CheckersLoop, ProbeLoops::TwoProbeThreads,
                                           ProbeLoops::ProbeThreadAndCheckersLoop, ProbeLoops::ThreeCallersLoops),
                         [](const ::testing::TestParamInfo<ProbeLoops>& info) { return nameOf(info.param); });

TEST_P(HostCheckerLoops, NeverHasMoreChecksInFlightThanAllowed)
{
    std::vector<std::string> hosts;
    for (int i = 1; i <= 9; ++i)
        hosts.push_back("127.0.40." + std::to_string(i));
    ConcurrencyGauge gauge(hosts);
    HostCheckerOptions options = quickCheckerOptions();
    options = onTheLoops(options);
    options.maxInFlight = 3;
    options.limits.readTimeout = 150ms; // the gauge never sends a greeting

    const std::vector<HostCheckResult> results = checkAll(options, hosts);

    ASSERT_EQ(results.size(), hosts.size());
    EXPECT_EQ(gauge.accepted(), 9);
    EXPECT_EQ(gauge.mostOpenAtOnce(), 3);
}

TEST_P(HostCheckerLoops, NeverChecksOneAddressTwiceAtOnce)
{
    ConcurrencyGauge gauge({"127.0.40.20"});
    auto resolver = std::make_shared<FakeResolver>();
    resolver->names["a.test"] = {{127, 0, 40, 20}};
    resolver->names["b.test"] = {{127, 0, 40, 20}};
    HostCheckerOptions options = quickCheckerOptions(resolver);
    options = onTheLoops(options);
    options.limits.readTimeout = 150ms;

    const std::vector<HostCheckResult> results = checkAll(options, {"a.test", "127.0.40.20", "b.test"});

    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(gauge.accepted(), 3);
    EXPECT_EQ(gauge.mostOpenAtOnce(), 1);
}

// Input may come slowly, a line now and then: each host is checked once read, not once enough
// hosts for a batch have come.
TEST(HostChecker, ChecksEachHostAsSoonAsItIsRead)
{
    ConcurrencyGauge gauge({"127.0.40.60"});
    HostCheckerOptions options = quickCheckerOptions();
    options.limits.readTimeout = 150ms;
    int calls = 0;
    bool checkedWhileInputWaited = false;

    std::size_t results = 0;
    checkHosts(
        options,
        [&]() -> std::optional<std::string> {
            if (calls++ == 0)
                return "127.0.40.60";
            for (int tick = 0; tick < 500 && gauge.accepted() == 0; ++tick)
                std::this_thread::sleep_for(10ms);
            checkedWhileInputWaited = gauge.accepted() > 0;
            return std::nullopt;
        },
        [&](const HostCheckResult&) { ++results; });

    EXPECT_EQ(results, 1u);
    EXPECT_TRUE(checkedWhileInputWaited);
}

// An input that stalls after a host must not hold back that host's result: it is handed over
// while the input still waits.
TEST(HostChecker, HandsOverResultsWhileTheInputStalls)
{
    FakeServer login("127.0.40.61", kLoginServerPort, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.40.61", kGameServerPort, {});
    std::promise<void> firstHandedOver;
    std::shared_future<void> handedOver = firstHandedOver.get_future().share();
    int calls = 0;
    bool handedOverWhileInputStalled = false;
    std::vector<std::string> results;

    checkHosts(
        quickCheckerOptions(),
        [&]() -> std::optional<std::string> {
            if (calls++ == 0)
                return "127.0.40.61";
            handedOverWhileInputStalled = handedOver.wait_for(5s) == std::future_status::ready;
            return std::nullopt;
        },
        [&](const HostCheckResult& result) {
            results.push_back(result.host);
            if (results.size() == 1)
                firstHandedOver.set_value();
        });

    EXPECT_EQ(results, std::vector<std::string>{"127.0.40.61"});
    EXPECT_TRUE(handedOverWhileInputStalled);
}

#ifndef _WIN32
// Windows refuses connections to a full accept queue instead of letting them hang.
TEST_P(HostCheckerLoops, EachHostOfAMixGetsItsOwnResultInInputOrder)
{
    const std::vector<std::uint8_t> greeting = testkit::capturedGreeting("login-greeting-186.hex");
    FakeServer answeringLogin("127.0.40.31", kLoginServerPort, {.send = greeting});
    FakeServer answeringGame("127.0.40.31", kGameServerPort, {});
    // 127.0.40.32: nothing listens.
    testkit::BlackHole blackHole("127.0.40.33");
    FakeServer stalledLogin("127.0.40.34", kLoginServerPort, {.send = {}});
    FakeServer floodClosed("127.0.40.35", kLoginServerPort, {.send = {}, .then = Then::Close});
    FakeServer partialLogin("127.0.40.36", kLoginServerPort, {.send = {5, 1, 2}, .then = Then::Close});
    FakeServer resetLogin("127.0.40.37", kLoginServerPort,
                          {.send = {5, 1}, .pauseBetweenBytes = 50ms, .then = Then::Reset});
    auto resolver = std::make_shared<FakeResolver>();
    resolver->names["named.test"] = {{127, 0, 40, 31}};
    HostCheckerOptions options = quickCheckerOptions(resolver);
    options = onTheLoops(options);
    options.limits.connectTimeout = 400ms;

    const std::vector<HostCheckResult> results =
        checkAll(options,
                 {"127.0.40.31", "127.0.40.32", "127.0.40.33", "127.0.40.34", "127.0.40.35", "127.0.40.36",
                  "127.0.40.37", "named.test", "unknown.test"});

    struct Expected {
        std::string host;
        ProbeState login;
        ProbeState game;
        bool connectedToLogin;
    };
    const Expected expected[] = {
        {"127.0.40.31", ProbeState::Answered, ProbeState::Answered, true},
        {"127.0.40.32", ProbeState::Refused, ProbeState::Refused, false},
        {"127.0.40.33", ProbeState::TimedOut, ProbeState::TimedOut, false},
        {"127.0.40.34", ProbeState::TimedOut, ProbeState::Refused, true},
        {"127.0.40.35", ProbeState::Closed, ProbeState::Refused, true},
        {"127.0.40.36", ProbeState::Closed, ProbeState::Refused, true},
        {"127.0.40.37", ProbeState::Reset, ProbeState::Refused, true},
        {"named.test", ProbeState::Answered, ProbeState::Answered, true},
        {"unknown.test", ProbeState::NotFound, ProbeState::NotFound, false},
    };
    ASSERT_EQ(results.size(), std::size(expected));
    for (std::size_t i = 0; i < results.size(); ++i) {
        const HostCheckResult& result = results[i];
        const Expected& want = expected[i];
        SCOPED_TRACE(want.host);
        EXPECT_EQ(result.host, want.host);
        EXPECT_EQ(result.login.state(), want.login);
        EXPECT_EQ(result.game.state(), want.game);
        EXPECT_EQ(result.login.connectSeconds.has_value(), want.connectedToLogin);
        EXPECT_EQ(result.ok(), want.login == ProbeState::Answered && want.game == ProbeState::Answered);
        EXPECT_EQ(result.login.greeting.empty(), want.login != ProbeState::Answered);
        EXPECT_EQ(result.login.greetingSeconds.has_value(), want.login == ProbeState::Answered);
        EXPECT_GE(result.durationSeconds, result.login.connectSeconds.value_or(0));
    }
    EXPECT_EQ(results[0].login.greeting, greeting);
    EXPECT_EQ(results[0].address, (Ipv4Address{127, 0, 40, 31}));
    EXPECT_FALSE(results[0].resolveSeconds);
    EXPECT_TRUE(results[7].resolveSeconds);
    EXPECT_EQ(results[7].address, (Ipv4Address{127, 0, 40, 31}));
    EXPECT_FALSE(results[8].address);
    EXPECT_EQ(results[1].login.failure->code, 10061);
    EXPECT_EQ(results[1].login.failure->text(), "Connection refused.");
    EXPECT_EQ(results[4].login.failure->message, "Connection Closed Gracefully.");
    EXPECT_EQ(answeringLogin.bytesReceived() + answeringGame.bytesReceived() + stalledLogin.bytesReceived(),
              0u);
}
#endif

#ifndef _WIN32
// A resolver that keeps every lookup waiting until released; then it knows no name.
class HeldResolver : public Resolver {
public:
    void release()
    {
        std::call_once(m_released, [this] { m_release.set_value(); });
    }

    std::vector<Ipv4Address> resolve(const std::string&, boost::system::error_code& error) override
    {
        m_releasedFuture.wait();
        error = boost::asio::error::host_not_found;
        return {};
    }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_releasedFuture = m_release.get_future().share();
    std::once_flag m_released;
};

// True once every acceptor has a connection waiting, within 5 s.
bool connectionsWaiting(std::vector<boost::asio::ip::tcp::acceptor*> acceptors)
{
    for (int tick = 0; tick < 500; ++tick) {
        std::size_t ready = 0;
        for (boost::asio::ip::tcp::acceptor* acceptor : acceptors) {
            pollfd entry{acceptor->native_handle(), POLLIN, 0};
            ready += ::poll(&entry, 1, 0) == 1 ? 1 : 0;
        }
        if (ready == acceptors.size())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A cancel fails only what it cut short, by one rule for every step of both probes: the game
// probe's connect, ended before the cancel, stands; the login probe keeps its connect time and is
// not done, its greeting never read.
TEST_P(HostCheckerLoops, ACancelKeepsWhatEndedBeforeItInBothProbes)
{
    boost::asio::io_context serverIo;
    const auto address = boost::asio::ip::make_address_v4("127.0.41.1");
    boost::asio::ip::tcp::acceptor login(serverIo, {address, kLoginServerPort}); // never sends
    boost::asio::ip::tcp::acceptor game(serverIo, {address, kGameServerPort});
    HostCheckerOptions options = quickCheckerOptions();
    options = onTheLoops(options);
    options.limits.connectTimeout = 5s;
    options.limits.readTimeout = 5s;
    HostChecker checker(options);

    std::promise<HostCheckResult> ended;
    const CheckId id = checker.check("127.0.41.1", [&](HostCheckResult result) { ended.set_value(result); });
    ASSERT_TRUE(connectionsWaiting({&login, &game}));
    std::this_thread::sleep_for(300ms); // the checker hears of both connects
    checker.cancel(id);

    auto result = ended.get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    const HostCheckResult check = result.get();
    EXPECT_FALSE(check.game.failure) << check.game.failure->message;
    EXPECT_TRUE(check.game.connectSeconds);
    ASSERT_TRUE(check.login.failure);
    EXPECT_EQ(check.login.failure->state, ProbeState::NotDone);
    EXPECT_EQ(check.login.failure->message, "The check was cancelled.");
    EXPECT_TRUE(check.login.connectSeconds);
    EXPECT_TRUE(check.login.greeting.empty());
}

// Results are handed over in input order, so a slow first host makes every later result wait.
// Their number stays bounded: reading the input pauses rather than holding them all. (Only where
// a refused connection is refused at once; Windows retries it for seconds.)
TEST(HostChecker, HoldsBackABoundedNumberOfResultsBehindASlowHost)
{
    constexpr std::size_t kRefusedHosts = 8000;
    constexpr std::size_t kMostHeldBack = 4096; // for up to 256 checks at once
    auto resolver = std::make_shared<HeldResolver>();
    HostCheckerOptions options = quickCheckerOptions(resolver);
    options.maxInFlight = 64;
    options.limits.connectTimeout = 60s;

    std::atomic<std::size_t> hostsRead{0};
    std::atomic<bool> ended{false};
    // Lets the first host go once reading has paused for half a second, or after 30 s.
    std::thread watchdog([&] {
        std::size_t seen = 0;
        int quiet = 0;
        for (int tick = 0; tick < 300 && quiet < 5 && !ended; ++tick) {
            std::this_thread::sleep_for(100ms);
            const std::size_t now = hostsRead;
            quiet = now == seen ? quiet + 1 : 0;
            seen = now;
        }
        resolver->release();
    });

    std::optional<std::size_t> readBeforeFirstResult;
    std::size_t results = 0;
    checkHosts(
        options,
        [&]() -> std::optional<std::string> {
            const std::size_t index = hostsRead;
            if (index > kRefusedHosts)
                return std::nullopt;
            ++hostsRead;
            if (index == 0)
                return "held.test";
            return "127.41." + std::to_string(index / 256) + "." + std::to_string(index % 256);
        },
        [&](const HostCheckResult&) {
            if (!readBeforeFirstResult)
                readBeforeFirstResult = hostsRead.load();
            ++results;
        });
    ended = true;
    resolver->release();
    watchdog.join();

    EXPECT_EQ(results, kRefusedHosts + 1);
    ASSERT_TRUE(readBeforeFirstResult);
    EXPECT_LE(*readBeforeFirstResult, kMostHeldBack);
}
#endif

// Spellings of one address are checked one after the other; each one's duration is its own
// check, and the wait for the ones before it is reported apart.
TEST(HostChecker, WaitForASharedAddressIsNotPartOfTheDuration)
{
    FakeServer login("127.0.40.70", kLoginServerPort,
                     {.send = {0x03, 0xAB, 0x0C}, .pauseBeforeFirstByte = 500ms});
    FakeServer game("127.0.40.70", kGameServerPort, {});
    auto resolver = std::make_shared<FakeResolver>();
    resolver->names["a.test"] = {{127, 0, 40, 70}};
    resolver->names["b.test"] = {{127, 0, 40, 70}};
    HostCheckerOptions options = quickCheckerOptions(resolver);
    options.limits.readTimeout = 5s;

    const std::vector<HostCheckResult> results = checkAll(options, {"127.0.40.70", "a.test", "b.test"});

    ASSERT_EQ(results.size(), 3u);
    for (const HostCheckResult& result : results) {
        SCOPED_TRACE(result.host);
        EXPECT_TRUE(result.ok());
        EXPECT_GE(result.durationSeconds, 0.5);
        EXPECT_LT(result.durationSeconds, 1.4);
    }
    EXPECT_LT(results[0].queuedSeconds, 0.1);
    EXPECT_GE(results[1].queuedSeconds + results[2].queuedSeconds, 3 * 0.5 - 0.1);
}

// Knows goodhost.test at once; any other name takes a second and then fails, as with a name
// server that never answers and a resolver that gives up after a while.
class DeadNameServerResolver : public Resolver {
public:
    std::vector<Ipv4Address> resolve(const std::string& hostName, boost::system::error_code& error) override
    {
        if (hostName == "goodhost.test")
            return {{127, 0, 40, 80}};
        ++deadLookupsStarted;
        std::this_thread::sleep_for(1s);
        error = boost::asio::error::host_not_found_try_again;
        return {};
    }
    std::atomic<int> deadLookupsStarted{0};
};

// Lookups of checks that have ended used to keep every lookup thread busy, so a later name that
// resolves at once timed out behind them.
TEST(HostChecker, LookupOfAnEndedCheckNeverStarts)
{
    FakeServer login("127.0.40.80", kLoginServerPort, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.40.80", kGameServerPort, {});
    auto resolver = std::make_shared<DeadNameServerResolver>();
    HostCheckerOptions options = quickCheckerOptions(resolver);
    options.maxInFlight = 1024;
    HostChecker checker(options);
    CheckLimits deadLimits;
    deadLimits.connectTimeout = 200ms;
    std::atomic<int> deadEnded{0};
    for (int i = 0; i < 320; ++i)
        checker.check("dead" + std::to_string(i) + ".test", deadLimits,
                      [&](HostCheckResult) { ++deadEnded; });
    for (int tick = 0; tick < 500 && deadEnded < 320; ++tick)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(deadEnded, 320);

    CheckLimits goodLimits;
    goodLimits.connectTimeout = 3s;
    goodLimits.readTimeout = 1s;
    std::promise<HostCheckResult> ended;
    checker.check("goodhost.test", goodLimits,
                  [&](HostCheckResult result) { ended.set_value(std::move(result)); });

    std::future<HostCheckResult> good = ended.get_future();
    ASSERT_EQ(good.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(good.get().login.state(), ProbeState::Answered);
    EXPECT_LE(resolver->deadLookupsStarted, 64);
}

#ifndef _WIN32
// With more lookups waiting than would ever start in time, a further one fails its check at
// once, as not done, rather than join the queue.
TEST(HostChecker, LookupThatCannotStartFailsItsCheckAtOnce)
{
    auto resolver = std::make_shared<HeldResolver>();
    HostCheckerOptions options = quickCheckerOptions(resolver);
    options.maxInFlight = 4096;
    options.limits.connectTimeout = 60s;
    constexpr int kChecks = 1200; // beyond 32 threads and 1024 waiting
    std::atomic<int> ended{0};
    std::atomic<int> notDone{0};
    {
        HostChecker checker(options);
        for (int i = 0; i < kChecks; ++i) {
            checker.check("held" + std::to_string(i) + ".test", [&](HostCheckResult result) {
                if (result.login.state() == ProbeState::NotDone)
                    ++notDone;
                ++ended;
            });
        }
        for (int tick = 0; tick < 500 && ended < kChecks - 1024 - 32; ++tick)
            std::this_thread::sleep_for(10ms);
        EXPECT_GE(notDone, kChecks - 1024 - 32);
        EXPECT_EQ(notDone, ended);
        resolver->release();
    }
    EXPECT_EQ(ended, kChecks);
    EXPECT_LE(notDone, kChecks - 1024);
}
#endif

TEST(HostChecker, TheWholeCheckStaysWithinItsTotalLimit)
{
    FakeServer stalledLogin("127.0.40.40", kLoginServerPort, {.send = {}});
    HostChecker checker(quickCheckerOptions());
    CheckLimits limits;
    limits.readTimeout = 30s;
    limits.totalTimeout = 200ms;
    std::promise<HostCheckResult> ended;
    checker.check("127.0.40.40", limits, [&](HostCheckResult result) { ended.set_value(std::move(result)); });

    std::future<HostCheckResult> result = ended.get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get().login.state(), ProbeState::TimedOut);
}

// Waits (bounded) for a check's result.
std::optional<HostCheckResult> resultOf(std::future<HostCheckResult>& result,
                                        std::chrono::milliseconds limit = 5s)
{
    if (result.wait_for(limit) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

struct AskedCheck {
    CheckId id;
    std::future<HostCheckResult> result;
};

AskedCheck askCheck(HostChecker& checker, const std::string& host, CheckLimits limits)
{
    auto ended = std::make_shared<std::promise<HostCheckResult>>();
    std::future<HostCheckResult> result = ended->get_future();
    const CheckId id =
        checker.check(host, limits, [ended](HostCheckResult result) { ended->set_value(std::move(result)); });
    return {id, std::move(result)};
}

CheckLimits patientLimits()
{
    CheckLimits limits;
    limits.connectTimeout = 20s;
    limits.readTimeout = 20s;
    return limits;
}

// A check waiting for another check of its address holds no place: a check of another host goes
// ahead of it.
TEST_P(HostCheckerLoops, WaitForAnAddressHoldsNoPlace)
{
    FakeServer stalled("127.0.40.90", kLoginServerPort, {.send = {}});
    FakeServer answering("127.0.40.91", kLoginServerPort, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer answeringGame("127.0.40.91", kGameServerPort, {});
    HostCheckerOptions options = quickCheckerOptions();
    options = onTheLoops(options);
    options.maxInFlight = 2;
    HostChecker checker(options);

    AskedCheck first = askCheck(checker, "127.0.40.90", patientLimits());
    AskedCheck second = askCheck(checker, "127.0.40.90", patientLimits());
    AskedCheck other = askCheck(checker, "127.0.40.91", patientLimits());

    const std::optional<HostCheckResult> otherResult = resultOf(other.result);
    ASSERT_TRUE(otherResult);
    EXPECT_TRUE(otherResult->ok());
    EXPECT_EQ(first.result.wait_for(0s), std::future_status::timeout);
    checker.cancelAll();
    EXPECT_TRUE(resultOf(first.result));
    EXPECT_TRUE(resultOf(second.result));
}

#ifndef _WIN32
// A cancelled check ends at once wherever it is, its connections closed, and gives its place to
// the next.
TEST_P(HostCheckerLoops, CancelledCheckEndsAtOnceAndGivesItsPlaceBack)
{
    FakeServer stalled("127.0.40.92", kLoginServerPort, {.send = {}});
    FakeServer answering("127.0.40.93", kLoginServerPort, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer answeringGame("127.0.40.93", kGameServerPort, {});
    auto resolver = std::make_shared<HeldResolver>();
    HostCheckerOptions options = quickCheckerOptions(resolver);
    options = onTheLoops(options);
    options.maxInFlight = 2;
    HostChecker checker(options);

    AskedCheck probing = askCheck(checker, "127.0.40.92", patientLimits());
    AskedCheck waitingForAddress = askCheck(checker, "127.0.40.92", patientLimits());
    AskedCheck lookingUp = askCheck(checker, "held.test", patientLimits());
    AskedCheck waitingForPlace = askCheck(checker, "127.0.40.96", patientLimits());
    AskedCheck nextInLine = askCheck(checker, "127.0.40.93", patientLimits());
    std::this_thread::sleep_for(200ms);

    for (AskedCheck* asked : {&waitingForPlace, &lookingUp, &waitingForAddress, &probing}) {
        checker.cancel(asked->id);
        const std::optional<HostCheckResult> result = resultOf(asked->result, 2s);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->login.state(), ProbeState::NotDone);
        EXPECT_EQ(result->login.failure->message, "The check was cancelled.");
        // Nothing listens on the game server's port of the one probing.
        EXPECT_EQ(result->game.state(), asked == &probing ? ProbeState::Refused : ProbeState::NotDone);
    }
    EXPECT_TRUE(stalled.waitForClosedConnections(1, 2s));
    const std::optional<HostCheckResult> next = resultOf(nextInLine.result);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->ok());
    checker.cancel(probing.id); // ended already: nothing happens
    for (int tick = 0; tick < 100 && checker.inFlight() > 0; ++tick)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(checker.inFlight(), 0u);
    resolver->release();
}
#endif

// The total limit counts from the moment the check was asked for, waits included.
TEST_P(HostCheckerLoops, TotalLimitCoversTheWaitForAPlaceAndForTheAddress)
{
    FakeServer stalled("127.0.40.94", kLoginServerPort, {.send = {}});
    HostCheckerOptions options = quickCheckerOptions();
    options = onTheLoops(options);
    options.maxInFlight = 1;
    HostChecker checker(options);
    CheckLimits quick = patientLimits();
    quick.totalTimeout = 300ms;

    AskedCheck holder = askCheck(checker, "127.0.40.94", patientLimits());
    AskedCheck forPlace = askCheck(checker, "127.0.40.95", quick);
    const std::optional<HostCheckResult> placeResult = resultOf(forPlace.result, 3s);
    ASSERT_TRUE(placeResult);
    EXPECT_EQ(placeResult->login.state(), ProbeState::NotDone);

    AskedCheck forAddress = askCheck(checker, "127.0.40.94", quick);
    const std::optional<HostCheckResult> addressResult = resultOf(forAddress.result, 3s);
    ASSERT_TRUE(addressResult);
    EXPECT_EQ(addressResult->login.state(), ProbeState::NotDone);
    EXPECT_EQ(holder.result.wait_for(0s), std::future_status::timeout);
    checker.cancelAll();
}

// On a caller's loop the checker starts no thread: every check, of answering and silent hosts,
// ends on the loop's thread, and the loop runs out of work once they have.
TEST_P(HostCheckerLoops, OnACallersLoopEveryCheckEndsOnThatLoopsThread)
{
    FakeServer answering("127.0.42.1", kLoginServerPort, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer answeringGame("127.0.42.1", kGameServerPort, {});
    FakeServer stalled("127.0.42.2", kLoginServerPort, {.send = {}});
    boost::asio::io_context io(1);
    HostCheckerOptions options = quickCheckerOptions();
    options = onTheLoops(options);
    options.maxInFlight = 2;
    HostChecker checker(io, options);
    CheckLimits limits = patientLimits();
    limits.readTimeout = 300ms;

    const std::vector<std::string> hosts = {"127.0.42.1", "127.0.42.2", "127.0.42.1", "127.0.42.3"};
    std::vector<std::optional<HostCheckResult>> results(hosts.size());
    std::vector<std::thread::id> endedOn;
    std::promise<void> asked;
    const auto askForAll = [&] {
        for (std::size_t i = 0; i < hosts.size(); ++i)
            checker.check(hosts[i], limits, [&, i](HostCheckResult result) {
                results[i] = std::move(result);
                endedOn.push_back(std::this_thread::get_id());
            });
        asked.set_value();
    };
    // From a loop the connections may run on, as a server's connection asks for its check.
    if (boost::asio::io_context* loop = callersLoop())
        boost::asio::post(*loop, askForAll);
    else
        askForAll();
    ASSERT_EQ(asked.get_future().wait_for(5s), std::future_status::ready);
    io.run_for(10s);

    ASSERT_TRUE(io.stopped()) << "the loop still had work after 10 s";
    ASSERT_EQ(endedOn.size(), hosts.size());
    for (const std::thread::id thread : endedOn)
        EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_TRUE(results[0]->ok());
    EXPECT_EQ(results[1]->login.state(), ProbeState::TimedOut);
    EXPECT_TRUE(results[2]->ok());
    EXPECT_EQ(results[3]->login.state(), ProbeState::Refused);
    EXPECT_EQ(checker.inFlight(), 0u);
}

// A checker on a caller's loop that goes while checks are under way, waiting for their address,
// for a place, or not yet taken up, cancels them all and runs the loop until each has ended: it
// neither waits for their limits nor leaves work behind that would find it gone.
TEST_P(HostCheckerLoops, OnACallersLoopItsEndCancelsWhatIsUnderWay)
{
    FakeServer stalled("127.0.42.4", kLoginServerPort, {.send = {}});
    FakeServer stalledGame("127.0.42.4", kGameServerPort, {});
    boost::asio::io_context io(1);
    HostCheckerOptions options = quickCheckerOptions();
    options = onTheLoops(options);
    options.maxInFlight = 1;
    std::vector<HostCheckResult> results;
    auto checker = std::make_unique<HostChecker>(io, options);
    for (const char* host : {"127.0.42.4", "127.0.42.4", "127.0.42.5"})
        checker->check(host, patientLimits(), [&](HostCheckResult result) { results.push_back(std::move(result)); });
    for (int tick = 0; tick < 500 && stalled.connectionsAccepted() == 0; ++tick)
        io.run_for(10ms);
    ASSERT_EQ(stalled.connectionsAccepted(), 1);
    io.run_for(100ms);
    ASSERT_TRUE(results.empty());
    checker->check("127.0.42.6", patientLimits(), [&](HostCheckResult result) { results.push_back(std::move(result)); });
    checker->cancel(12345); // posted, and must not run once the checker is gone

    const auto before = std::chrono::steady_clock::now();
    checker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    ASSERT_EQ(results.size(), 4u);
    for (const HostCheckResult& result : results) {
        EXPECT_EQ(result.login.state(), ProbeState::NotDone) << result.host;
        EXPECT_EQ(result.login.failure->message, "The check was cancelled.") << result.host;
    }
    EXPECT_TRUE(stalled.waitForClosedConnections(1, 2s));
    io.restart();
    io.run_for(1s); // what is left on the loop runs without the checker
    EXPECT_TRUE(io.stopped());
}

// checkHosts hands every result over, and flushes, on the calling thread, which the output's
// writer relies on; only the input is read on a thread of its own.
TEST(HostChecker, CheckHostsHandsOverOnTheCallingThread)
{
    FakeServer answering("127.0.42.7", kLoginServerPort, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer answeringGame("127.0.42.7", kGameServerPort, {});
    const std::vector<std::string> hosts = {"127.0.42.7", "127.0.42.8", "127.0.42.7", "127.0.42.7"};
    std::size_t next = 0;
    std::thread::id readOn;
    std::vector<std::thread::id> handedOverOn;
    std::vector<std::thread::id> caughtUpOn;
    std::vector<std::string> handedOver;
    checkHosts(
        quickCheckerOptions(),
        [&]() -> std::optional<std::string> {
            readOn = std::this_thread::get_id();
            if (next == hosts.size())
                return std::nullopt;
            return hosts[next++];
        },
        [&](const HostCheckResult& result) {
            handedOver.push_back(result.host);
            handedOverOn.push_back(std::this_thread::get_id());
        },
        [&] { caughtUpOn.push_back(std::this_thread::get_id()); });

    EXPECT_EQ(handedOver, hosts);
    EXPECT_NE(readOn, std::this_thread::get_id());
    for (const std::thread::id thread : handedOverOn)
        EXPECT_EQ(thread, std::this_thread::get_id());
    ASSERT_FALSE(caughtUpOn.empty());
    for (const std::thread::id thread : caughtUpOn)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

} // namespace
} // namespace quellary
