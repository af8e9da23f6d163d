#pragma once

#include <chrono>
#include <cstddef>

namespace quellary {

// How much of a server's time and memory one client, and all of them, may take.
struct HttpLimits {
    // A whole request, head and body, must arrive within this from its first byte.
    std::chrono::milliseconds requestReadLimit{5000};
    // Bytes of a request's head (request line and headers). A longer head is refused: 414 when
    // its request line alone is longer, 400 otherwise.
    std::size_t headBytesLimit = 8 * 1024;
    // Bytes of a request body; a longer one is refused with 413.
    std::size_t bodyBytesLimit = 1024;
    // A whole response must be sent within this from its first byte.
    std::chrono::milliseconds responseWriteLimit{5000};
    // How long an open connection may wait for the first byte of its next request.
    std::chrono::milliseconds keepAliveIdle{5000};
    // Requests served on one connection before it is closed.
    std::size_t requestsPerConnection = 1000;
    // Connections open at once, and from one client address; more are answered 503 and closed.
    std::size_t maxConnections = 1024;
    std::size_t connectionsPerAddress = 512;
    // Bytes of answers' bodies waiting to be sent, over all connections; a body shared by many
    // counts once. An answer that would go over it cuts off connections that have been sending
    // a body of their own for stalledReaderAfter or longer, or gets 503 in its place (the one
    // waiting is always sent, and so are bodies of 16 KiB or less).
    std::size_t sendingBytesLimit = 32 * 1024 * 1024;
    std::chrono::milliseconds stalledReaderAfter{1000};
};

} // namespace quellary
