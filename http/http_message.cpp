/*
 * Gives read access to a received request's target and headers, and builds one-line text answers.
 * The path and the query are views into the target, so they last only while the request exists
 * unchanged.
 */
#include "http/http_message.h"

#include <algorithm>

namespace quellary {
namespace {

bool sameLetters(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    // Sizes are compared first, since std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::string_view HttpRequest::path() const
{
    return std::string_view(target).substr(0, target.find('?'));
}

std::string_view HttpRequest::query() const
{
    const std::size_t questionMark = target.find('?');
    // Without the test, npos + 1 would wrap to 0 and return the whole target. "/a?b?c" gives
    // "b?c".
    return questionMark == std::string::npos ? std::string_view() : std::string_view(target).substr(questionMark + 1);
}

std::optional<std::string> HttpRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (sameLetters(key, name))
            return value;
    }
    return std::nullopt;
}

HttpResponse textResponse(int status, std::string_view line)
{
    HttpResponse response;
    response.status = status;
    response.body = std::string(line) + "\n";
    return response;
}

} // namespace quellary
