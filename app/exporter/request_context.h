#pragma once

#include <chrono>
#include <functional>

namespace quellary {

// What a request handler may ask about the request it answers, beyond what it says.
struct RequestContext {
    // When the request's first byte arrived: every deadline of the request runs from here, so
    // time spent waiting to be read or for a thread counts.
    std::chrono::steady_clock::time_point arrival = std::chrono::steady_clock::now();
    // Whether the client has closed its side of the connection, so no answer can reach it. Cheap
    // (one poll without waiting); only the thread that handles the request may call it.
    std::function<bool()> clientGone = [] { return false; };
};

} // namespace quellary
