/*
 * Opens listeners with the smallest backlog, starts connections to them that nothing accepts, and
 * keeps both ends open for the life of the object, so that later attempts find the queues full.
 * The io_context only owns the sockets and is never run; the kernel does the connecting.
 */
#include "tests/support/black_hole.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace quellary::testkit {

struct BlackHole::Listeners {
    // Declared first so that it is destroyed last: the acceptors and sockets below belong to it.
    boost::asio::io_context io;
    std::vector<std::unique_ptr<boost::asio::ip::tcp::acceptor>> acceptors;
    // Connections that fill each accept queue and are never accepted.
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> fillers;
};

BlackHole::BlackHole(const std::string& address)
    : BlackHole(std::vector<std::string>{address}, 4)
{
}

BlackHole::BlackHole(const std::vector<std::string>& addresses, int fillersPerPort,
                     const std::vector<std::uint16_t>& ports)
    : m_listeners(std::make_unique<Listeners>())
{
    for (const std::string& address : addresses) {
        for (const std::uint16_t port : ports) {
            auto acceptor = std::make_unique<boost::asio::ip::tcp::acceptor>(
                m_listeners->io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4(address), port));
            acceptor->listen(0);
            for (int i = 0; i < fillersPerPort; ++i) {
                auto filler = std::make_unique<boost::asio::ip::tcp::socket>(m_listeners->io);
                // The connect is started and not waited for, so a filler that finds the queue
                // already full cannot block the constructor.
                filler->async_connect(acceptor->local_endpoint(), [](boost::system::error_code) {});
                m_listeners->fillers.push_back(std::move(filler));
            }
            m_listeners->acceptors.push_back(std::move(acceptor));
        }
    }
    // The fillers' connections complete in the kernel without the event loop running.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

BlackHole::~BlackHole() = default;

} // namespace quellary::testkit
