/*
 * Drives one plain TCP socket for tests, with its own io_context kept in a hidden State so that
 * the header needs no Boost. Connecting and sending block and turn errors into a bool; reading
 * runs asynchronously, because that is how a time limit can be put on it.
 */
#include "tests/exporter/raw_connection.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <functional>

namespace quellary::testkit {

struct RawConnection::State {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket{io};
    bool connected = false;
};

RawConnection::RawConnection(const std::string& address, std::uint16_t port)
    : m_state(std::make_unique<State>())
{
    boost::system::error_code error;
    m_state->socket.connect({boost::asio::ip::make_address(address), port}, error);
    m_state->connected = !error;
}

RawConnection::~RawConnection() = default;

bool RawConnection::connected() const
{
    return m_state->connected;
}

bool RawConnection::send(const std::string& bytes)
{
    boost::system::error_code error;
    boost::asio::write(m_state->socket, boost::asio::buffer(bytes), error);
    return !error;
}

bool RawConnection::readUntilClosed(std::chrono::milliseconds limit, std::string& received)
{
    std::array<char, 4096> buffer{};
    bool closed = false;
    // Each completed read starts the next one until an error arrives; end of stream counts as one,
    // and so does a reset.
    std::function<void()> readMore = [&] {
        m_state->socket.async_read_some(boost::asio::buffer(buffer), [&](boost::system::error_code error, std::size_t count) {
            received.append(buffer.data(), count);
            if (error) {
                closed = true;
                return;
            }
            readMore();
        });
    };
    readMore();
    m_state->io.restart();
    m_state->io.run_for(limit);
    // Taken before the cancel below, whose aborted read also sets closed and would make a timeout
    // look like a close by the peer.
    const bool closedInTime = closed;
    if (!closed) {
        boost::system::error_code ignored;
        m_state->socket.cancel(ignored);
        // The pending handler refers to this function's locals, so it has to run before they go
        // out of scope.
        m_state->io.restart();
        m_state->io.run_for(std::chrono::milliseconds{100});
    }
    return closedInTime;
}

} // namespace quellary::testkit
