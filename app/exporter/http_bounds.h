#pragma once

#include <chrono>
#include <cstddef>

namespace quellary {

// How much of the exporter's time and memory one client may take.
struct HttpBounds {
    // A whole request, head and body, must arrive within this from its first byte.
    std::chrono::milliseconds requestReadLimit{5000};
    // Bytes of one request, head and body together.
    std::size_t requestBytesLimit = 32 * 1024;
    // Bytes of a request body (the exporter reads none).
    std::size_t bodyBytesLimit = 1024;
    // A whole response must be sent within this from its first byte.
    std::chrono::milliseconds responseWriteLimit{5000};
    // How long an open connection may wait for its next request.
    std::chrono::milliseconds keepAliveIdle{5000};
    // Requests served on one connection before it is closed.
    std::size_t requestsPerConnection = 1000;
    // Connections served at once; more wait for a thread.
    std::size_t connectionThreads = 64;
    // A connection that waited longer than this for a thread gets 503 for its request.
    std::chrono::milliseconds connectionQueueLimit{5000};
};

} // namespace quellary
