// Answering hosts for the exporter load benchmark: on each of COUNT loopback addresses, a login
// server on port 2106 that sends a captured greeting and a game server on port 7777 that accepts.
// Both reset a connection once the client has closed it, so that no closed connection waits on
// either side however many probes run. A loop serves them all, or, on a machine of eight
// processors or more, a few loops on threads of their own share them; the program ends after
// its lifetime or on SIGTERM or SIGINT.
//
//   quellary_bench_probe_targets 127.0.62 1 200 tests/data/login-greeting-186.hex 600

#include "bench/answering_connection.h"
#include "bench/loopback_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <iostream>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using boost::asio::ip::tcp;

class AnsweringPort {
public:
    AnsweringPort(boost::asio::io_context& io, const tcp::endpoint& endpoint,
                  const std::vector<std::uint8_t>& greeting)
        : m_io(io)
        , m_acceptor(io, endpoint)
        , m_greeting(greeting)
    {
        acceptNext();
    }

private:
    void acceptNext()
    {
        auto connection = std::make_shared<quellary::bench::AnsweringConnection>(m_io);
        m_acceptor.async_accept(connection->socket(), [this, connection](boost::system::error_code error) {
            if (error)
                return;
            connection->answer(m_greeting, nullptr);
            acceptNext();
        });
    }

    boost::asio::io_context& m_io;
    tcp::acceptor m_acceptor;
    const std::vector<std::uint8_t>& m_greeting;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::cerr << "usage: quellary_bench_probe_targets A.B.C FIRST COUNT GREETING_FILE SECONDS\n";
        return 2;
    }
    const std::string prefix = argv[1];
    const int first = std::stoi(argv[2]);
    const int count = std::stoi(argv[3]);
    const std::vector<std::uint8_t> greeting = quellary::bench::greetingFromHexFile(argv[4]);
    const std::vector<std::uint8_t> nothing;

    // The hosts are shared out among a few loops, each on a thread of its own, so that the
    // servers keep up with an exporter that probes on several.
    const std::size_t loopCount = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 4, 1, 4);
    std::vector<std::unique_ptr<boost::asio::io_context>> loops;
    for (std::size_t i = 0; i < loopCount; ++i)
        loops.push_back(std::make_unique<boost::asio::io_context>(1));
    boost::asio::io_context& io = *loops.front();
    std::list<AnsweringPort> ports;
    for (int host = first; host < first + count; ++host) {
        boost::asio::io_context& hostIo = *loops[static_cast<std::size_t>(host - first) % loopCount];
        const auto address = boost::asio::ip::make_address(prefix + "." + std::to_string(host));
        ports.emplace_back(hostIo, tcp::endpoint(address, 2106), greeting);
        ports.emplace_back(hostIo, tcp::endpoint(address, 7777), nothing);
    }
    const auto stopAll = [&loops] {
        for (const auto& loop : loops)
            loop->stop();
    };
    boost::asio::steady_timer lifetime(io, std::chrono::seconds(std::stoi(argv[5])));
    lifetime.async_wait([&stopAll](boost::system::error_code) { stopAll(); });
    boost::asio::signal_set signals(io, SIGTERM, SIGINT);
    signals.async_wait([&stopAll](boost::system::error_code, int) { stopAll(); });
    std::cout << "ready" << std::endl;
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < loopCount; ++i)
        threads.emplace_back([&loop = *loops[i]] { loop.run(); });
    io.run();
    for (std::thread& thread : threads)
        thread.join();
    return 0;
}
