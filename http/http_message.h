#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellary {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request as the server read it, whole.
struct HttpRequest {
    std::string method; // as sent: "GET", "HEAD", "POST", ...
    std::string target; // as sent, query included, nothing decoded
    HttpHeaders headers;
    std::string body;
    // The client's address as text ("127.0.0.1", "::1").
    std::string clientAddress;
    // When the request's first byte arrived: deadlines of its answer count from here.
    std::chrono::steady_clock::time_point arrival{};

    // The target up to its '?' (all of it without one).
    std::string_view path() const;
    // The raw text after the target's first '?'; empty without one.
    std::string_view query() const;
    // The value of the first header called name (case-insensitive), or nothing.
    std::optional<std::string> header(std::string_view name) const;
};

// One answer. The server adds Content-Length, Connection and, on a HEAD request, drops the body.
struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    HttpHeaders headers; // more headers, e.g. Allow
    // Close the connection after this answer. Every answer of 400 or more closes it anyway.
    bool close = false;
};

// A plain-text answer of one line: line and a line feed.
HttpResponse textResponse(int status, std::string_view line);

} // namespace quellary
