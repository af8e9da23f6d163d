/*
 * Turns probe steps that report through callbacks into blocking calls, by running an io_context on
 * the calling thread until the callback sets a flag. The callbacks write to locals of the waiting
 * call, so that call must not return before they have run. open looks up the address and then
 * connects; readGreeting reads from the socket that open left connected. A failure handed to a
 * callback is thrown as SocketFailure once the wait ends.
 */
#include "check/tcp_client.h"

#include "check/probe_steps.h"

#include <optional>

namespace quellary {

// The steps run on the client's own io_context, in short slices, so whileWaiting can keep its
// caller's own work going on the same thread; each step's own timer ends it at its deadline.
struct TcpClient::Impl {
    explicit Impl(TcpClientOptions givenOptions)
        : options(std::move(givenOptions))
    {
    }

    TcpClientOptions options;
    // Shared, so that a name lookup still running on its thread never posts into a dead one.
    std::shared_ptr<boost::asio::io_context> io = std::make_shared<boost::asio::io_context>();
    // Declared after io, which it is built on, so that it is destroyed before this object gives up
    // its hold on io.
    boost::asio::ip::tcp::socket socket{*io};

    void runUntil(const bool& finished)
    {
        // A context that ran out of work in an earlier step stays stopped, and run_for would then
        // return at once without running a handler.
        io->restart();
        while (!finished) {
            io->run_for(options.waitSlice);
            if (finished)
                break;
            if (options.whileWaiting)
                options.whileWaiting();
            if (io->stopped())
                io->restart();
        }
    }

    void open(const std::string& hostText, std::uint16_t port)
    {
        steps::closeSocket(socket);
        // One deadline covers both steps: with the default 21 s, a lookup that takes 5 s leaves 16
        // s to connect.
        const steps::Clock::time_point deadline = steps::Clock::now() + options.connectTimeout;

        bool finished = false;
        steps::Lookup lookup;
        steps::lookUpAddress(io, options.resolver, hostText, deadline, [&](steps::Lookup result) {
            lookup = std::move(result);
            finished = true;
        });
        runUntil(finished);
        if (lookup.failure)
            throw SocketFailure(*lookup.failure);

        // The lookup left this true; without the reset runUntil would return at once, and the
        // still empty failure would pass for a connection.
        finished = false;
        std::optional<ProbeFailure> failure;
        steps::connectSocket(socket, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4(*lookup.address), port),
                             deadline, [&](std::optional<ProbeFailure> result) {
                                 failure = std::move(result);
                                 finished = true;
                             });
        runUntil(finished);
        if (failure)
            throw SocketFailure(*failure);
    }

    std::vector<std::uint8_t> readGreeting()
    {
        // A call before open or after close ends here, before a read starts.
        if (!socket.is_open())
            throw SocketFailure(probeFailureOfNumber(10057));

        bool finished = false;
        std::optional<ProbeFailure> failure;
        std::vector<std::uint8_t> greeting;
        steps::readGreeting(socket, steps::Clock::now() + options.readTimeout,
                            [&](std::optional<ProbeFailure> result, std::vector<std::uint8_t> bytes) {
                                failure = std::move(result);
                                greeting = std::move(bytes);
                                finished = true;
                            });
        runUntil(finished);
        if (failure)
            throw SocketFailure(*failure);
        return greeting;
    }
};

TcpClient::TcpClient(TcpClientOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options)))
{
}

TcpClient::~TcpClient()
{
    close();
}

void TcpClient::open(const std::string& hostText, std::uint16_t port)
{
    m_impl->open(hostText, port);
}

std::vector<std::uint8_t> TcpClient::readGreeting()
{
    return m_impl->readGreeting();
}

void TcpClient::close() noexcept
{
    steps::shutDownAndClose(m_impl->socket);
}

bool TcpClient::isOpen() const
{
    return m_impl->socket.is_open();
}

} // namespace quellary
