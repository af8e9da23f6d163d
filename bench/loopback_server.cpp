#include "bench/loopback_server.h"

#include "bench/answering_connection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace quellary::bench {
namespace {

constexpr std::chrono::minutes kLongestLife{10};

} // namespace

struct LoopbackServer::State {
    explicit State(std::vector<std::uint8_t> givenGreeting)
        : greeting(std::move(givenGreeting))
    {
    }

    std::vector<std::uint8_t> greeting;
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor{io};
    boost::asio::steady_timer lifetime{io};
    std::thread thread;
    std::atomic<std::uint64_t> received{0};

    void acceptNext()
    {
        auto connection = std::make_shared<AnsweringConnection>(io);
        acceptor.async_accept(connection->socket(), [this, connection](boost::system::error_code error) {
            if (error)
                return;
            connection->answer(greeting, &received);
            acceptNext();
        });
    }
};

LoopbackServer::LoopbackServer(const std::string& address, std::uint16_t port,
                               std::vector<std::uint8_t> greeting)
    : m_state(std::make_unique<State>(std::move(greeting)))
{
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address_v4(address), port);
    m_state->acceptor.open(endpoint.protocol());
    m_state->acceptor.set_option(boost::asio::socket_base::reuse_address(true));
    m_state->acceptor.bind(endpoint);
    m_state->acceptor.listen(boost::asio::socket_base::max_listen_connections);
    m_state->acceptNext();
    m_state->lifetime.expires_after(kLongestLife);
    m_state->lifetime.async_wait([state = m_state.get()](boost::system::error_code error) {
        if (!error)
            state->io.stop();
    });
    m_state->thread = std::thread([state = m_state.get()] { state->io.run(); });
}

LoopbackServer::~LoopbackServer()
{
    m_state->io.stop();
    m_state->thread.join();
}

std::uint64_t LoopbackServer::bytesReceived() const
{
    return m_state->received;
}

std::vector<std::uint8_t> greetingFromHexFile(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line))
        throw std::runtime_error("cannot read " + path);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < line.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace quellary::bench
