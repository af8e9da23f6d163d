#pragma once

#include "http/http_limits.h"

#include <functional>
#include <string>
#include <vector>

namespace quellary {

struct HttpServerSettings {
    HttpLimits limits;
    // Hears one line about refused connections and failed accepts (at most once a minute each).
    std::function<void(const std::string& line)> log = [](const std::string&) {};
    // The one-line bodies of the server's own 503 answers.
    std::string refusalLine = "too many connections: try again later";
    std::string stoppingLine = "the server is stopping";
    std::string sendingBusyLine = "too much is waiting to be sent: try again shortly";
    // Addresses of reverse proxies in front of the server ("127.0.0.1", "::1"). A request from
    // one of them is the client's whose address X-Forwarded-For gives: that address is the
    // request's clientAddress and counts in connectionsPerAddress. Texts that are not an address
    // are ignored (a configuration reader refuses them before).
    std::vector<std::string> trustedProxies;
};

} // namespace quellary
