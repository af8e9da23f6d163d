/*
 * Accepts TCP connections on a background thread and hands each socket to a callback there. One
 * io_context drives the acceptor and a timer that stops the loop; both have work queued before the
 * thread starts, so run() does not return at once for lack of it.
 */
#include "loopback/loopback_acceptor.h"

#include <boost/asio/steady_timer.hpp>

#include <thread>

namespace quellary::loopback {

struct LoopbackAcceptor::State {
    explicit State(OnAccept givenOnAccept)
        : onAccept(std::move(givenOnAccept))
    {
    }

    OnAccept onAccept;
    boost::asio::io_context io;
    // Declared after io, and so destroyed before it, as the timer is.
    boost::asio::ip::tcp::acceptor acceptor{io};
    boost::asio::steady_timer lifetime{io};
    std::thread thread;

    void acceptNext()
    {
        acceptor.async_accept([this](boost::system::error_code error, boost::asio::ip::tcp::socket socket) {
            // An error ends the chain: no further accept is queued.
            if (error)
                return;
            onAccept(std::move(socket));
            acceptNext();
        });
    }
};

// Throws when the address is not IPv4 or cannot be bound. The thread starts last, so a throw
// before that leaves none to join.
LoopbackAcceptor::LoopbackAcceptor(const std::string& address, std::uint16_t port,
                                   std::chrono::milliseconds longestLife, OnAccept onAccept)
    : m_state(std::make_unique<State>(std::move(onAccept)))
{
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address_v4(address), port);
    m_state->acceptor.open(endpoint.protocol());
    m_state->acceptor.set_option(boost::asio::socket_base::reuse_address(true));
    m_state->acceptor.bind(endpoint);
    m_state->acceptor.listen(boost::asio::socket_base::max_listen_connections);
    m_state->acceptNext();
    m_state->lifetime.expires_after(longestLife);
    m_state->lifetime.async_wait([state = m_state.get()](boost::system::error_code error) {
        if (!error)
            state->io.stop();
    });
    m_state->thread = std::thread([state = m_state.get()] { state->io.run(); });
}

LoopbackAcceptor::~LoopbackAcceptor()
{
    // Handlers not yet begun are dropped, and join waits for a running one before the state goes.
    // The loop's own thread must not destroy this object, as it cannot join itself.
    m_state->io.stop();
    m_state->thread.join();
}

boost::asio::io_context& LoopbackAcceptor::io()
{
    return m_state->io;
}

} // namespace quellary::loopback
