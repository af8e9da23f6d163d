#include "tests/exporter/raw_connection.h"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <array>
#include <functional>

namespace quellary::testkit {

struct RawConnection::State {
    asio::io_context io;
    asio::ip::tcp::socket socket{io};
    bool connected = false;
};

RawConnection::RawConnection(const std::string& address, std::uint16_t port)
    : m_state(std::make_unique<State>())
{
    std::error_code error;
    m_state->socket.connect({asio::ip::make_address(address), port}, error);
    m_state->connected = !error;
}

RawConnection::~RawConnection() = default;

bool RawConnection::connected() const
{
    return m_state->connected;
}

bool RawConnection::send(const std::string& bytes)
{
    std::error_code error;
    asio::write(m_state->socket, asio::buffer(bytes), error);
    return !error;
}

bool RawConnection::readUntilClosed(std::chrono::milliseconds limit, std::string& received)
{
    std::array<char, 4096> buffer{};
    bool closed = false;
    std::function<void()> readMore = [&] {
        m_state->socket.async_read_some(asio::buffer(buffer), [&](std::error_code error, std::size_t count) {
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
    const bool closedInTime = closed;
    if (!closed) {
        std::error_code ignored;
        m_state->socket.cancel(ignored);
        m_state->io.restart();
        m_state->io.run_for(std::chrono::milliseconds{100});
    }
    return closedInTime;
}

} // namespace quellary::testkit
