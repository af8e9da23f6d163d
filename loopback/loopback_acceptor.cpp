/*
 * Runs an accept loop on one background thread. The constructor opens the socket, queues the first
 * accept and the lifetime timer, and only then starts the thread, so setup never races with
 * handlers. Each accept hands its socket to the callback and queues the next. The destructor or
 * the timer stops the loop, and the destructor joins the thread. settle() is for other threads:
 * called on the loop's own, it would block the handlers it waits for.
 */
#include "loopback/loopback_acceptor.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <future>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace quellary::loopback {

struct LoopbackAcceptor::State {
    explicit State(OnAccept givenOnAccept)
        : onAccept(std::move(givenOnAccept))
    {
    }

    OnAccept onAccept;
    // Declared before the acceptor and the timer, which use it and so must be destroyed first.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor{io};
    boost::asio::steady_timer lifetime{io};
    std::thread thread;

    void acceptNext()
    {
        acceptor.async_accept([this](boost::system::error_code error, boost::asio::ip::tcp::socket socket) {
            // An error ends the chain of accepts; the loop itself runs on until the timer or the
            // destructor stops it.
            if (error)
                return;
            // The next accept waits for this call to return, so a slow callback holds up later
            // connections.
            onAccept(std::move(socket));
            acceptNext();
        });
    }
};

LoopbackAcceptor::LoopbackAcceptor(const std::string& address, std::uint16_t port,
                                   std::chrono::milliseconds longestLife, OnAccept onAccept)
    : m_state(std::make_unique<State>(std::move(onAccept)))
{
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address_v4(address), port);
    // These calls throw on failure, for instance when the port is taken; no thread runs yet that
    // would need joining.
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
    // run() returns once the handler in progress ends. The join must come before the state goes,
    // as handlers use it and destroying a joinable thread ends the program.
    m_state->io.stop();
    m_state->thread.join();
}

boost::asio::io_context& LoopbackAcceptor::io()
{
    return m_state->io;
}

void LoopbackAcceptor::settle()
{
    // One deadline for the polling and both turns below, so the whole wait stays near two seconds.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
#ifdef _WIN32
    WSAPOLLFD listener{m_state->acceptor.native_handle(), POLLRDNORM, 0};
    const auto waiting = [&listener] { return ::WSAPoll(&listener, 1, 0) > 0 && (listener.revents & POLLRDNORM); };
#else
    pollfd listener{m_state->acceptor.native_handle(), POLLIN, 0};
    const auto waiting = [&listener] { return ::poll(&listener, 1, 0) > 0 && (listener.revents & POLLIN); };
#endif
    while (waiting() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The last connection taken may still wait for its handler: two turns of the loop, one after
    // the other, let it run (what the reactor completes is queued before the second).
    for (int turn = 0; turn < 2; ++turn) {
        // Shared with the handler, which may still be queued, or run late, after this function has
        // given up and returned.
        auto done = std::make_shared<std::promise<void>>();
        auto ran = done->get_future();
        boost::asio::post(m_state->io, [done] { done->set_value(); });
        if (ran.wait_until(limit) != std::future_status::ready)
            return; // the loop has stopped
    }
}

} // namespace quellary::loopback
