#include "check/tcp_client.h"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>

#include <future>

namespace quellary {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectionTimedOut = 10060;
constexpr int kSocketNotConnected = 10057;

[[noreturn]] void fail(const std::string& message)
{
    throw SocketFailure(message);
}

// The server closing its end shows up as these on some systems; with bytes still waiting they
// mean the same as an orderly close.
bool isAbortOrShutdown(const std::error_code& error)
{
    const std::optional<int> number = winsockNumberOf(error);
    return number == 10053 || number == 10058;
}

} // namespace

// All waits run the client's own io_context in short slices, so whileWaiting can keep a window
// painted on the same thread, and a deadline can end the wait by closing the socket.
struct TcpClient::Impl {
    explicit Impl(TcpClientOptions givenOptions)
        : options(std::move(givenOptions))
    {
        if (!options.resolver)
            options.resolver = systemResolver();
    }

    TcpClientOptions options;
    std::string host;
    std::uint16_t port = 0;
    asio::io_context io;
    asio::ip::tcp::socket socket{io};

    void idle()
    {
        if (options.whileWaiting)
            options.whileWaiting();
    }

    // Runs io until finished is set or the deadline passes; false on a time-out, after the
    // pending operation has been cancelled and has finished.
    bool runUntil(const bool& finished, Clock::time_point deadline)
    {
        io.restart();
        while (!finished) {
            io.run_for(options.waitSlice);
            if (finished)
                break;
            idle();
            if (Clock::now() >= deadline) {
                std::error_code ignored;
                socket.close(ignored);
                io.restart();
                io.run();
                return false;
            }
            if (io.stopped())
                io.restart();
        }
        return true;
    }

    asio::ip::address_v4 addressOf(const std::string& hostText)
    {
        if (const std::optional<Ipv4Address> literal = literalAddressOf(hostText))
            return asio::ip::address_v4(*literal);

        std::shared_ptr<Resolver> resolver = options.resolver;
        auto lookup = std::async(std::launch::async, [resolver, hostText] {
            std::error_code error;
            std::vector<Ipv4Address> addresses = resolver->resolve(hostText, error);
            return std::make_pair(std::move(addresses), error);
        });
        while (lookup.wait_for(options.waitSlice) != std::future_status::ready)
            idle();
        const auto [addresses, error] = lookup.get();
        if (error)
            fail(socketErrorMessageOf(error));
        if (addresses.empty())
            fail(socketErrorMessageOf(asio::error::host_not_found));
        return asio::ip::address_v4(addresses.front());
    }

    void closeSocket() noexcept
    {
        std::error_code ignored;
        if (!socket.is_open())
            return;
        socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        socket.close(ignored);
    }

    void open()
    {
        closeSocket();
        const asio::ip::tcp::endpoint server(addressOf(host), port);

        std::error_code error;
        socket.open(asio::ip::tcp::v4(), error);
        if (error)
            fail(kCannotAllocateSocket);
        socket.bind(asio::ip::tcp::endpoint(asio::ip::address_v4::any(), 0), error);
        if (error) {
            closeSocket();
            fail(error == asio::error::address_in_use ? kCouldNotBindSocket : socketErrorMessageOf(error));
        }

        bool finished = false;
        socket.async_connect(server, [&](const std::error_code& result) {
            error = result;
            finished = true;
        });
        if (!runUntil(finished, Clock::now() + options.connectTimeout))
            fail(socketErrorMessage(kConnectionTimedOut));
        if (error) {
            closeSocket();
            fail(socketErrorMessageOf(error));
        }
    }

    std::vector<std::uint8_t> readExactly(int count)
    {
        if (count <= 0)
            return {};
        if (!socket.is_open())
            fail(socketErrorMessage(kSocketNotConnected));

        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
        std::error_code error;
        bool finished = false;
        asio::async_read(socket, asio::buffer(bytes), asio::transfer_exactly(bytes.size()),
                         [&](const std::error_code& result, std::size_t) {
                             error = result;
                             finished = true;
                         });
        if (!runUntil(finished, Clock::now() + options.readTimeout))
            fail(socketErrorMessage(kConnectionTimedOut));
        if (!error)
            return bytes;
        if (error == asio::error::eof)
            fail(kConnectionClosedGracefully);
        if (isAbortOrShutdown(error)) {
            std::error_code ignored;
            if (socket.available(ignored) > 0)
                fail(kConnectionClosedGracefully);
        }
        fail(socketErrorMessageOf(error));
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

void TcpClient::setHost(std::string host)
{
    m_impl->host = std::move(host);
}

void TcpClient::setPort(std::uint16_t port)
{
    m_impl->port = port;
}

const std::string& TcpClient::host() const
{
    return m_impl->host;
}

std::uint16_t TcpClient::port() const
{
    return m_impl->port;
}

void TcpClient::setWhileWaiting(std::function<void()> whileWaiting)
{
    m_impl->options.whileWaiting = std::move(whileWaiting);
}

void TcpClient::open()
{
    m_impl->open();
}

std::vector<std::uint8_t> TcpClient::readExactly(int count)
{
    return m_impl->readExactly(count);
}

void TcpClient::close() noexcept
{
    m_impl->closeSocket();
}

bool TcpClient::isOpen() const
{
    return m_impl->socket.is_open();
}

} // namespace quellary
