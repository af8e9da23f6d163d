#pragma once

// The accept loop of the fake servers that tests and benchmarks run on loopback addresses.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quellary::loopback {

// A listening socket on address:port (a loopback address), with an event loop on a thread of its
// own. Each connection it accepts goes to onAccept, on that thread. It listens from construction
// and stops in its destructor, or by itself after longestLife, so a server a test forgets never
// outlives it by much. Make it the last member of its owner: the owner's state then outlives
// every handler.
class LoopbackAcceptor {
public:
    using OnAccept = std::function<void(boost::asio::ip::tcp::socket)>;

    LoopbackAcceptor(const std::string& address, std::uint16_t port, std::chrono::milliseconds longestLife,
                     OnAccept onAccept);
    ~LoopbackAcceptor();
    LoopbackAcceptor(const LoopbackAcceptor&) = delete;
    LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

    // The event loop the accepted sockets belong to, for timers of their own.
    boost::asio::io_context& io();

    // Waits (bounded) until every connection the kernel already holds for this socket has gone
    // through onAccept: a client may finish before its connection is taken from the queue.
    void settle();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quellary::loopback
