/*
 * Serves fixed bytes to TCP clients by waiting for readiness and then making non-blocking socket
 * calls until they would block. Constructing a HostFarm opens the listeners and gives each a loop;
 * run() then arms acceptWaiting, which hands each new socket to serve for the greeting and on to
 * awaitClose, which re-arms itself until the client closes or an error comes. The pending handler
 * holds the socket's shared_ptr, so a connection lives as long as its wait. Loops on separate
 * threads share the two counters, which are therefore atomic.
 */
#include "bench/host_farm.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <thread>
#include <csignal>
#include <cstddef>

namespace quellary::bench {
namespace {

using Socket = boost::asio::ip::tcp::socket;

// Enough for the backlog to absorb the connects of thousands of checks in flight.
constexpr int kBacklog = 65535;

struct FarmListener {
    FarmListener(boost::asio::io_context& listenerIo, const FarmPort& port)
        : io(listenerIo)
        , acceptor(listenerIo)
        , greeting(port.greeting)
        , answer(port.answer)
    {
        const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::address_v4::any(), port.port);
        acceptor.open(endpoint.protocol());
        // Set before bind, so that a restarted farm can take the port while connections of an
        // earlier one linger in TIME_WAIT.
        acceptor.set_option(boost::asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(kBacklog);
        // acceptWaiting drains the queue until accept reports would_block; a blocking acceptor
        // would hang the loop there once the queue was empty.
        acceptor.non_blocking(true);
    }

    boost::asio::io_context& io; // its connections' loop
    boost::asio::ip::tcp::acceptor acceptor;
    std::vector<std::uint8_t> greeting;
    std::vector<std::uint8_t> answer;
};

} // namespace

struct HostFarm::State {
    explicit State(FarmClose givenClose)
        : close(givenClose)
    {
    }

    FarmClose close;
    boost::asio::io_context io{1};
    // With a thread per port, the loops of the ports after the first.
    std::vector<std::unique_ptr<boost::asio::io_context>> moreLoops;
    // Declared after the loops and so destroyed before them: an acceptor needs its io_context
    // alive when it closes.
    std::vector<std::unique_ptr<FarmListener>> listeners;
    std::atomic<std::uint64_t> accepted{0};
    std::atomic<std::uint64_t> received{0};

    // Takes every connection waiting, then waits for more: one wake-up serves a burst of connects.
    void acceptWaiting(FarmListener& listener)
    {
        listener.acceptor.async_wait(boost::asio::socket_base::wait_read, [this, &listener](boost::system::error_code error) {
            if (error)
                return;
            for (;;) {
                // Built on the listener's loop, so the connection's handlers run on the same
                // thread as its acceptor.
                auto socket = std::make_shared<Socket>(listener.io);
                listener.acceptor.accept(*socket, error);
                if (error)
                    break;
                ++accepted;
                serve(listener, std::move(socket));
            }
            acceptWaiting(listener);
        });
    }

    void serve(const FarmListener& listener, std::shared_ptr<Socket> socket)
    {
        boost::system::error_code error;
        // awaitClose reads until would_block, which only a non-blocking socket reports.
        socket->non_blocking(true, error);
        if (!listener.greeting.empty() && !error) {
            // A fresh connection's send buffer holds a greeting whole; a short send is a fault.
            const std::size_t sent = socket->send(boost::asio::buffer(listener.greeting), 0, error);
            if (!error && sent != listener.greeting.size())
                error = boost::asio::error::no_buffer_space;
        }
        if (error)
            return reset(*socket);
        // The pointer refers into the listener, which outlasts the connection's handlers while the
        // loops run; null means there is nothing to answer.
        awaitClose(std::move(socket), listener.answer.empty() ? nullptr : &listener.answer);
    }

    // Reads whatever the client sends until it closes, then closes the connection; answer, when
    // set, goes out once the client's first bytes have come.
    void awaitClose(std::shared_ptr<Socket> socket, const std::vector<std::uint8_t>* answer)
    {
        // Taken before the capture below moves the pointer away; the socket itself stays where it
        // is.
        Socket& waiting = *socket;
        waiting.async_wait(boost::asio::socket_base::wait_read,
                           [this, socket = std::move(socket), answer](boost::system::error_code error) mutable {
                               std::array<std::uint8_t, 512> inbox;
                               // With 600 bytes waiting, the first pass reads 512 and sends the
                               // answer, the second reads 88, and the third gets would_block and
                               // waits again with answer now null, so it goes out once.
                               while (!error) {
                                   const std::size_t count = socket->receive(boost::asio::buffer(inbox), 0, error);
                                   received += count;
                                   if (count > 0 && answer) {
                                       // Kept apart from error, so that a failed send does not end
                                       // the reading; the next receive decides what happens.
                                       boost::system::error_code sendError;
                                       socket->send(boost::asio::buffer(*answer), 0, sendError);
                                       answer = nullptr;
                                   }
                               }
                               if (error == boost::asio::error::would_block || error == boost::asio::error::try_again)
                                   return awaitClose(socket, answer);
                               if (close == FarmClose::Orderly && error == boost::asio::error::eof)
                                   return socket->close(error);
                               reset(*socket);
                           });
    }

    static void reset(Socket& socket)
    {
        boost::system::error_code ignored;
        // A linger time of zero makes close drop unsent data and send a reset instead of a FIN,
        // which avoids TIME_WAIT.
        socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
        socket.close(ignored);
    }
};

HostFarm::HostFarm(const std::vector<FarmPort>& ports, FarmClose close, FarmThreads threads)
    : m_state(std::make_unique<State>(close))
{
    for (const FarmPort& port : ports) {
        boost::asio::io_context* io = &m_state->io;
        // The first port keeps the State's own loop, which run() drives on the calling thread;
        // with two ports, only the second adds a loop.
        if (threads == FarmThreads::OnePerPort && !m_state->listeners.empty()) {
            m_state->moreLoops.push_back(std::make_unique<boost::asio::io_context>(1));
            io = m_state->moreLoops.back().get();
        }
        m_state->listeners.push_back(std::make_unique<FarmListener>(*io, port));
    }
}

// Defined here because State is incomplete in the header, where unique_ptr could not delete it.
HostFarm::~HostFarm() = default;

void HostFarm::run(std::chrono::seconds longestLife)
{
    // Signals and the timer sit on the first loop, so its thread stops the others;
    // io_context::stop may be called across threads.
    boost::asio::signal_set signals(m_state->io, SIGINT, SIGTERM);
    const auto stopAll = [this] {
        m_state->io.stop();
        for (const auto& loop : m_state->moreLoops)
            loop->stop();
    };
    signals.async_wait([stopAll](boost::system::error_code, int) { stopAll(); });
    boost::asio::steady_timer lifetime(m_state->io, longestLife);
    lifetime.async_wait([stopAll](boost::system::error_code error) {
        if (!error)
            stopAll();
    });
    for (const auto& listener : m_state->listeners)
        m_state->acceptWaiting(*listener);
    std::vector<std::thread> threads;
    for (const auto& loop : m_state->moreLoops) {
        // The guard keeps run() from returning for lack of work, so the thread lasts until
        // stopAll.
        const auto work = std::make_shared<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
            loop->get_executor());
        threads.emplace_back([&loop = *loop, work] { loop.run(); });
    }
    // Returns after stopAll, which has stopped the other loops too, so the joins finish. The loops
    // stay stopped: run() serves once per farm.
    m_state->io.run();
    for (std::thread& thread : threads)
        thread.join();
}

std::uint64_t HostFarm::accepted() const
{
    return m_state->accepted;
}

std::uint64_t HostFarm::bytesReceived() const
{
    return m_state->received;
}

} // namespace quellary::bench
