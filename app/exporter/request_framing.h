#pragma once

#include <cstddef>
#include <string_view>

namespace quellary {

// Where one HTTP/1.1 request ends in the bytes a connection has sent, decided before any handler
// sees it, so that what follows a request is never read as part of it nor it as the next one.
struct RequestFrame {
    enum class Kind {
        Incomplete, // the head or the body has not all arrived
        Complete,   // headSize + bodySize bytes are the request
        Refused,    // status and problem say why; the connection ends after the answer
    };
    Kind kind = Kind::Incomplete;
    std::size_t headSize = 0; // through the blank line that ends the head
    std::size_t bodySize = 0; // by Content-Length; 0 without one
    int status = 0;
    std::string_view problem; // one line for the client when refused

    std::size_t size() const { return headSize + bodySize; }
};

// Frames the request at the start of bytes. The head ends at the first empty line (CR LF CR LF).
// A body is framed by Content-Length only: a request with Transfer-Encoding, with more than one
// Content-Length (equal or not), or with one that is not a plain decimal number is refused with
// 400, and one whose body is longer than bodyLimit with 413.
RequestFrame frameRequest(std::string_view bytes, std::size_t bodyLimit);

// Whether the request that head starts is a GET or HEAD of path (the query, if any, follows).
bool asksFor(std::string_view head, std::string_view path);

} // namespace quellary
