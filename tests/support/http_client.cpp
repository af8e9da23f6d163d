/*
 * A small blocking HTTP client built on asynchronous steps. httpGet chains connect, write and read
 * on an io_context of its own and runs it until the chain ends or the deadline cuts it short. One
 * flag, set only by a read without error, decides between no reply and a copy of the parsed
 * message. Lookups in that copy ignore letter case; percentEncoded is for callers who build a
 * target, as httpGet sends it unchanged.
 */
#include "tests/support/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>

namespace quellary::testkit {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;

bool sameLetters(std::string_view a, std::string_view b)
{
    // Folds only A to Z, whatever the locale. The sizes are compared first because std::equal
    // reads as many characters of b as a has.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::string HttpReply::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (sameLetters(key, name))
            return value;
    }
    return {};
}

bool HttpReply::hasHeader(std::string_view name) const
{
    // Tells a header with an empty value from a missing one, which header() answers alike.
    return std::any_of(headers.begin(), headers.end(), [&](const auto& entry) { return sameLetters(entry.first, name); });
}

std::optional<HttpReply> httpGet(const std::string& address, int port, const std::string& target,
                                 const HttpHeaderList& headers, std::chrono::milliseconds limit,
                                 const std::string& fromAddress)
{
    asio::io_context io;
    beast::tcp_stream stream(io);
    beast::flat_buffer buffer;
    http::request<http::string_body> request{http::verb::get, target, 11};
    request.set(http::field::host, address);
    // insert keeps repeated names as separate fields, where set would replace the earlier one.
    for (const auto& [name, value] : headers)
        request.insert(name, value);
    http::response_parser<http::string_body> parser;
    // A longer body makes the read fail, and the caller gets no reply.
    parser.body_limit(64 * 1024 * 1024);
    bool whole = false;

    boost::system::error_code failure;
    // Only a numeric address parses; no name is looked up.
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address, failure), static_cast<unsigned short>(port));
    if (failure)
        return std::nullopt;
    if (!fromAddress.empty()) {
        // A socket must be open before it can be bound, and the connect below then uses it as it
        // is. Port 0 lets the system choose the local port.
        stream.socket().open(endpoint.protocol(), failure);
        if (!failure)
            stream.socket().bind(asio::ip::tcp::endpoint(asio::ip::make_address(fromAddress, failure), 0), failure);
        if (failure)
            return std::nullopt;
    }
    stream.expires_after(limit); // every step below is bounded by it
    stream.async_connect(endpoint, [&](const boost::system::error_code& error) {
        if (error)
            return;
        http::async_write(stream, request, [&](const boost::system::error_code& error, std::size_t) {
            if (error)
                return;
            http::async_read(stream, buffer, parser,
                             [&](const boost::system::error_code& error, std::size_t) { whole = !error; });
        });
    });
    // Returns once no handler is left to call, so the locals they hold by reference outlive them.
    io.run();
    if (!whole)
        return std::nullopt;
    HttpReply reply;
    const auto& response = parser.get();
    reply.status = static_cast<int>(response.result_int());
    for (const auto& field : response)
        reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    reply.body = response.body();
    return reply;
}

std::string percentEncoded(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            encoded += c;
        } else {
            // The high four bits give the first digit and the low four the second: a blank, 0x20,
            // becomes %20. The unsigned copy keeps the index within 0 to 15 for bytes from 0x80
            // up.
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

} // namespace quellary::testkit
