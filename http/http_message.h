#pragma once

#include <chrono>
#include <memory>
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
    // The body: this answer's own, or, when sharedBody is set, that one instead. A shared body is
    // sent from where it is, never copied, so one page drawn once can serve every connection; it
    // counts once in the bytes waiting for slow readers however many connections send it.
    std::string body;
    std::shared_ptr<const std::string> sharedBody;
    HttpHeaders headers; // more headers, e.g. Allow
    // Close the connection after this answer. Every answer of 400 or more closes it anyway.
    bool close = false;

    // The body that is sent: sharedBody's when set, else body.
    std::string_view bodyText() const { return sharedBody ? std::string_view(*sharedBody) : std::string_view(body); }
};

// A plain-text answer of one line: line and a line feed.
HttpResponse textResponse(int status, std::string_view line);

} // namespace quellary
