#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quellary::status {

// A request as the routes see it.
struct RouteRequest {
    std::string method;         // "GET", "HEAD", ...
    std::string target;         // path and query, "/api/v1/servers/a/days?count=30"
    std::string acceptEncoding; // the Accept-Encoding header, empty when absent
};

// What the routes answer: everything an HTTP layer needs to write the response.
struct RouteAnswer {
    int status = 200;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers; // Cache-Control and the rest
    std::string body;                                           // for HEAD too: the HTTP layer leaves it out
};

} // namespace quellary::status
