#pragma once

#include "check/game_handshake.h"

#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

namespace quellary::steps {

// Sends the 7-byte ProtocolVersion on a connected socket and reads one whole frame, by deadline.
// done runs once with how the read ended and every byte that came. The socket stays open unless
// the deadline closed it: the caller leaves with leavePolitely.
void exchangeHandshake(boost::asio::ip::tcp::socket& socket, const std::array<std::uint8_t, 7>& packet,
                       std::chrono::steady_clock::time_point deadline, std::function<void(AnswerRead)> done);

// Reads and drops what else is waiting (a bounded amount) unless the last read found nothing more
// (moreMayWait false), then shuts the connection down for sending and closes it: the server sees
// an end of stream, not a reset, as after a client that leaves on its own.
void leavePolitely(boost::asio::ip::tcp::socket& socket, bool moreMayWait = true) noexcept;

} // namespace quellary::steps
