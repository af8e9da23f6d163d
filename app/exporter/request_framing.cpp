/*
 * Splits a connection's raw bytes into requests without copying them. frameRequest finds the blank
 * line that ends the head, walks the header lines for the two headers that bear on the body's
 * length, then compares head plus body with what has arrived. No state is kept between calls, so
 * each call needs the bytes from the start of the request. asksFor is independent of the framing
 * and looks only at how the request line begins.
 */
#include "app/exporter/request_framing.h"

#include <algorithm>

namespace quellary {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";
// More digits than any body this server takes; longer numbers are refused, not read.
constexpr std::size_t kMaxLengthDigits = 18;

bool sameLetters(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text)
{
    // Text made of blanks only has no first character to keep, and substr would throw if given
    // npos as its start.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

RequestFrame refused(int status, std::string_view problem)
{
    RequestFrame frame;
    frame.kind = RequestFrame::Kind::Refused;
    frame.status = status;
    frame.problem = problem;
    return frame;
}

} // namespace

RequestFrame frameRequest(std::string_view bytes, std::size_t bodyLimit)
{
    const std::size_t end = bytes.find(kHeadEnd);
    if (end == std::string_view::npos)
        return {};
    // Keeping the last header's CR LF means the search for a line end below always succeeds. For
    // "GET / HTTP/1.1" and a blank line, end is 14, head has 16 bytes and headSize is 18; the loop
    // starts at 16 and so finds no header.
    const std::string_view head = bytes.substr(0, end + 2); // each line with its CR LF
    RequestFrame frame;
    frame.headSize = end + kHeadEnd.size();
    bool lengthSeen = false;
    // The request line first, then one header a line.
    for (std::size_t at = head.find("\r\n") + 2; at < head.size();) {
        const std::size_t lineEnd = head.find("\r\n", at);
        const std::string_view line = head.substr(at, lineEnd - at);
        at = lineEnd + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue; // the parser refuses it
        const std::string_view name = trimmed(line.substr(0, colon));
        if (sameLetters(name, "Transfer-Encoding"))
            return refused(400, "Transfer-Encoding is not accepted on a request: give Content-Length");
        if (!sameLetters(name, "Content-Length"))
            continue;
        // A flag is needed because a bodySize of 0 could mean either no header or "Content-Length:
        // 0".
        if (lengthSeen)
            return refused(400, "a request may have one Content-Length only");
        lengthSeen = true;
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (value.empty() || value.size() > kMaxLengthDigits ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return refused(400, "Content-Length is not a number of bytes");
        // At most 18 digits get here, so the sum stays below 10^18 and cannot wrap a 64-bit size_t
        // before it is compared with bodyLimit.
        std::size_t length = 0;
        for (const char c : value)
            length = length * 10 + static_cast<std::size_t>(c - '0');
        if (length > bodyLimit)
            return refused(413, "the request body is too large");
        frame.bodySize = length;
    }
    // Surplus bytes still count as Complete: with a head of 40 and a body of 5, 44 bytes are
    // Incomplete, while 45 or 60 are Complete and the rest follows the request.
    frame.kind = bytes.size() >= frame.size() ? RequestFrame::Kind::Complete : RequestFrame::Kind::Incomplete;
    return frame;
}

bool asksFor(std::string_view head, std::string_view path)
{
    for (const std::string_view method : {"GET ", "HEAD "}) {
        if (!head.starts_with(method))
            continue;
        const std::string_view target = head.substr(method.size());
        // The character after path must end it, so "/probe" matches "GET /probe?x" but not "GET
        // /probes". The size test comes first to keep the index in range.
        return target.starts_with(path) && target.size() > path.size() &&
            (target[path.size()] == '?' || target[path.size()] == ' ');
    }
    return false;
}

} // namespace quellary
