#pragma once

#include <chrono>
#include <cstddef>

namespace quellary {

// How much of the exporter's time and memory one client, and all of them, may take.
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
    // Threads that answer /probe requests (each waits for its probe's result); more requests
    // wait for one. Requests are read without a thread, so slow clients hold none.
    std::size_t probeThreads = 64;
    // Threads that answer every other request (/metrics, the page, refusals).
    std::size_t quickThreads = 2;
    // A request that waited longer than this for a thread gets 503.
    std::chrono::milliseconds connectionQueueLimit{5000};
    // Connections open at once, and from one client address; more are answered 503 and closed.
    std::size_t maxConnections = 1024;
    std::size_t connectionsPerAddress = 512;
};

} // namespace quellary
