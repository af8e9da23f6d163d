#include "check/tcp_client.h"

#include "tests/support/fake_resolver.h"
#include "tests/support/fake_server.h"
#include "tests/support/quick_limits.h"
#include "tests/support/under_wine.h"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quellary {
namespace {

using testkit::FakeResolver;
using testkit::FakeServer;
using testkit::FakeServerScript;
using Then = FakeServerScript::Then;
using testkit::quickClientOptions;
using namespace std::chrono_literals;

constexpr std::uint16_t kPort = 2106;

std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const SocketFailure& failure) {
        return failure.what();
    }
    return "(no failure)";
}

TEST(TcpClient, ReadsTheGreetingTheLengthByteAnnouncesAndSendsNothing)
{
    FakeServer server("127.0.1.1", kPort, {.send = {3, 2, 3, 4, 5, 6}});
    TcpClient tcp(quickClientOptions());
    tcp.open("127.0.1.1", kPort);
    EXPECT_TRUE(tcp.isOpen());
    EXPECT_EQ(tcp.readGreeting(), (std::vector<std::uint8_t>{3, 2, 3}));
    tcp.close();
    EXPECT_FALSE(tcp.isOpen());
    tcp.close(); // closing twice does nothing

    ASSERT_TRUE(server.waitForClosedConnections(1, 5s));
    EXPECT_EQ(server.connectionsAccepted(), 1);
    EXPECT_EQ(server.bytesReceived(), 0u);
}

TEST(TcpClient, WaitsForBytesThatArriveOneAtATime)
{
    FakeServer server("127.0.1.2", kPort, {.send = {4, 8, 7, 6}, .pauseBetweenBytes = 20ms});
    TcpClient tcp(quickClientOptions());
    tcp.open("127.0.1.2", kPort);
    EXPECT_EQ(tcp.readGreeting(), (std::vector<std::uint8_t>{4, 8, 7, 6}));
}

TEST(TcpClient, ReadFailures)
{
    struct Case {
        const char* address;
        FakeServerScript script;
        std::string message;
        std::chrono::milliseconds waitBeforeRead{0};
    };
    const Case cases[] = {
        {"127.0.1.3", {.send = {}, .then = Then::Close}, "Connection Closed Gracefully."},
        {"127.0.1.4", {.send = {5, 1, 2}, .then = Then::Close}, "Connection Closed Gracefully."},
        // The reset comes before the read starts; a short pause first lets the connection finish
        // opening, as a reset right at the accept could fail the open instead.
        {"127.0.1.5",
         {.send = {5, 1}, .pauseBetweenBytes = 10ms, .then = Then::Reset},
         "Socket Error # 10054\r\nConnection reset by peer.",
         200ms},
        // The reset comes while the read waits.
        {"127.0.7.1",
         {.send = {5, 1}, .pauseBetweenBytes = 50ms, .then = Then::Reset},
         "Socket Error # 10054\r\nConnection reset by peer."},
        {"127.0.1.6", {.send = {5}, .then = Then::Hold}, "Socket Error # 10060\r\nConnection timed out."},
        // Each part of the greeting comes within the limit of a read, but the whole takes longer.
        {"127.0.7.2",
         {.send = {2, 7}, .pauseBetweenBytes = 200ms, .pauseBeforeFirstByte = 200ms},
         "Socket Error # 10060\r\nConnection timed out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const bool resetBeforeRead = c.script.then == Then::Reset && c.waitBeforeRead.count() > 0;
        if (resetBeforeRead && testkit::runningUnderWine())
            continue; // Wine reports a reset that came before the read as the end of the stream
        FakeServer server(c.address, kPort, c.script);
        TcpClient tcp(quickClientOptions());
        tcp.open(c.address, kPort);
        std::this_thread::sleep_for(c.waitBeforeRead);
        EXPECT_EQ(failureOf([&] { tcp.readGreeting(); }), c.message);
        tcp.close();
    }
}

TEST(TcpClient, RefusedConnectionLeavesNoSocketOpen)
{
    TcpClient tcp(quickClientOptions());
    EXPECT_EQ(failureOf([&] { tcp.open("127.0.1.7", kPort); }),
              "Socket Error # 10061\r\nConnection refused.");
    EXPECT_FALSE(tcp.isOpen());
}

#ifndef _WIN32
// A server whose accept queue is full lets new connection attempts hang, like a host that drops
// them. (Windows refuses such attempts instead, so there is no hanging attempt to make there.)
TEST(TcpClient, ConnectionAttemptGivesUpAtItsLimit)
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io,
                                     boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.1.20"), kPort));
    acceptor.listen(0);
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> fillers;
    for (int i = 0; i < 4; ++i) {
        // Starting an asynchronous connect sends the SYN at once; io never runs.
        auto filler = std::make_unique<boost::asio::ip::tcp::socket>(io);
        filler->async_connect(acceptor.local_endpoint(), [](boost::system::error_code) {});
        fillers.push_back(std::move(filler));
    }
    std::this_thread::sleep_for(50ms);

    TcpClientOptions options = quickClientOptions();
    options.connectTimeout = 300ms;
    TcpClient tcp(options);
    EXPECT_EQ(failureOf([&] { tcp.open("127.0.1.20", kPort); }),
              "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_FALSE(tcp.isOpen());
}
#endif

TEST(TcpClient, UnreadBytesDoNotReachTheNextConnection)
{
    FakeServer server("127.0.1.8", kPort, {.send = {3, 0xAB, 0x0C, 0xEE, 0xEE}});
    TcpClient tcp(quickClientOptions());
    tcp.open("127.0.1.8", kPort);
    EXPECT_EQ(tcp.readGreeting(), (std::vector<std::uint8_t>{3, 0xAB, 0x0C}));
    tcp.open("127.0.1.8", kPort); // a new connection; the surplus of the old one is gone
    EXPECT_EQ(tcp.readGreeting(), (std::vector<std::uint8_t>{3, 0xAB, 0x0C}));
    tcp.close();
    EXPECT_TRUE(server.waitForClosedConnections(2, 5s));
}

TEST(TcpClient, KeepsItsHostCallingBackWhileItWaits)
{
    FakeServer server("127.0.1.9", kPort, {.send = {}});
    TcpClientOptions options = quickClientOptions();
    int calls = 0;
    options.whileWaiting = [&] { ++calls; };
    TcpClient tcp(options);
    tcp.open("127.0.1.9", kPort);
    EXPECT_EQ(failureOf([&] { tcp.readGreeting(); }), "Socket Error # 10060\r\nConnection timed out.");
    // 300 ms of waiting in 10 ms slices.
    EXPECT_GE(calls, 10);
}

TEST(TcpClient, NamesGoToTheResolverAndTheFirstAddressIsUsed)
{
    FakeServer server("127.0.1.10", kPort, {.send = {1}});
    auto resolver = std::make_shared<FakeResolver>();
    resolver->names["login.test"] = {{127, 0, 1, 10}, {127, 0, 1, 11}};
    TcpClient tcp(quickClientOptions(resolver));
    tcp.open("login.test", kPort);
    EXPECT_EQ(tcp.readGreeting(), std::vector<std::uint8_t>{1});
    EXPECT_EQ(resolver->asked, std::vector<std::string>{"login.test"});
}

TEST(TcpClient, AddressesAndLocalhostNeverAskTheResolver)
{
    auto resolver = std::make_shared<FakeResolver>();
    TcpClient tcp(quickClientOptions(resolver));
    for (const char* host : {"127.0.1.12", "0127.0.1.012", "LocalHost"})
        EXPECT_NE(failureOf([&] { tcp.open(host, kPort); }), "(no failure)") << host; // nothing listens
    EXPECT_TRUE(resolver->asked.empty());
}

TEST(TcpClient, ResolverFailuresBecomeSocketErrors)
{
    struct Case {
        boost::system::error_code failure;
        std::string message;
    };
    const Case cases[] = {
        {boost::asio::error::host_not_found, "Socket Error # 11001\r\nHost not found."},
        {boost::asio::error::host_not_found_try_again, "Socket Error # 11002\r\n"},
        {boost::asio::error::no_recovery, "Socket Error # 11003\r\n"},
        {boost::asio::error::no_data, "Socket Error # 11004\r\n"},
    };
    for (const Case& c : cases) {
        auto resolver = std::make_shared<FakeResolver>();
        resolver->failure = c.failure;
        TcpClient tcp(quickClientOptions(resolver));
        EXPECT_EQ(failureOf([&] { tcp.open(" LOCALHOST", kPort); }), c.message);
        EXPECT_EQ(resolver->asked, std::vector<std::string>{" LOCALHOST"}); // unchanged text
        EXPECT_FALSE(tcp.isOpen());
    }
}

// A resolver that does not answer until it is let go (or a few seconds have passed).
class StalledResolver : public Resolver {
public:
    std::vector<Ipv4Address> resolve(const std::string&, boost::system::error_code& error) override
    {
        std::unique_lock lock(m_mutex);
        m_letGo.wait_for(lock, 5s, [this] { return m_released; });
        error = boost::asio::error::host_not_found;
        return {};
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_letGo.notify_all();
    }
    bool released()
    {
        std::lock_guard lock(m_mutex);
        return m_released;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_letGo;
    bool m_released = false;
};

TEST(TcpClient, NameLookupCountsAgainstTheConnectLimit)
{
    auto resolver = std::make_shared<StalledResolver>();
    TcpClientOptions options = quickClientOptions(resolver);
    options.connectTimeout = 300ms;
    int waits = 0;
    options.whileWaiting = [&] { ++waits; };
    TcpClient tcp(options);
    EXPECT_EQ(failureOf([&] { tcp.open("stalled.test", kPort); }),
              "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_FALSE(resolver->released()); // the limit ended the wait, not an answer
    EXPECT_GE(waits, 5);                // and the host kept being called meanwhile
    resolver->release();
}

TEST(SystemResolver, FindsLocalhost)
{
    boost::system::error_code error;
    const std::vector<Ipv4Address> addresses = systemResolver()->resolve("localhost", error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), Ipv4Address{127, 0, 0, 1}), addresses.end());
}

} // namespace
} // namespace quellary
