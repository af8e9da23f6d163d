#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellary::testkit {

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

// One HTTP answer as a client got it.
struct HttpReply {
    int status = 0;
    HttpHeaderList headers;
    std::string body;

    // The first value of header name (case-insensitive); empty when there is none.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

// GETs target from address:port over a new connection, sending headers, from the local address
// fromAddress when one is given. Nothing when it could not connect, or no whole answer came
// within limit (connect included).
std::optional<HttpReply> httpGet(const std::string& address, int port, const std::string& target,
                                 const HttpHeaderList& headers = {},
                                 std::chrono::milliseconds limit = std::chrono::seconds(10),
                                 const std::string& fromAddress = {});

// text with every byte but letters, digits and "-._~" as %XX, for a query parameter.
std::string percentEncoded(std::string_view text);

} // namespace quellary::testkit
