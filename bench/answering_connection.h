#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quellary::bench {

// One connection a loopback server of the benchmarks has accepted. answer() sends the greeting,
// then reads until the client has closed its side and resets: the client closes first, as a
// status check does, and the reset spares both sides the wait that an orderly close leaves. The
// connection keeps itself alive until then.
class AnsweringConnection : public std::enable_shared_from_this<AnsweringConnection> {
public:
    explicit AnsweringConnection(boost::asio::io_context& io);
    // A connection accepted already.
    explicit AnsweringConnection(boost::asio::ip::tcp::socket socket);

    // The socket to accept the connection into.
    boost::asio::ip::tcp::socket& socket() { return m_socket; }

    // Sends greeting, which must outlive the connection, then drains and resets. Adds the bytes
    // the client sent to received when it is given.
    void answer(const std::vector<std::uint8_t>& greeting, std::atomic<std::uint64_t>* received);

private:
    void drain();

    boost::asio::ip::tcp::socket m_socket;
    std::array<std::uint8_t, 512> m_inbox{};
    std::atomic<std::uint64_t>* m_received = nullptr;
};

} // namespace quellary::bench
