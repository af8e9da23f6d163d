// Answering hosts for the exporter load benchmark: on each of COUNT loopback addresses, a login
// server on port 2106 that sends a captured greeting and a game server on port 7777 that accepts.
// Both reset a connection once the client has closed it, so that no closed connection waits on
// either side however many probes run. One thread serves them all; the program ends after its
// lifetime or on SIGTERM or SIGINT.
//
//   quellary_bench_probe_targets 127.0.62 1 200 tests/data/login-greeting-186.hex 600

#include "bench/answering_connection.h"
#include "bench/loopback_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <iostream>
#include <list>
#include <memory>
#include <string>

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

    boost::asio::io_context io;
    std::list<AnsweringPort> ports;
    for (int host = first; host < first + count; ++host) {
        const auto address = boost::asio::ip::make_address(prefix + "." + std::to_string(host));
        ports.emplace_back(io, tcp::endpoint(address, 2106), greeting);
        ports.emplace_back(io, tcp::endpoint(address, 7777), nothing);
    }
    boost::asio::steady_timer lifetime(io, std::chrono::seconds(std::stoi(argv[5])));
    lifetime.async_wait([&io](boost::system::error_code) { io.stop(); });
    boost::asio::signal_set signals(io, SIGTERM, SIGINT);
    signals.async_wait([&io](boost::system::error_code, int) { io.stop(); });
    std::cout << "ready" << std::endl;
    io.run();
    return 0;
}
