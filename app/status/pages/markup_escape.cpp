/*
 * Makes foreign text fit to stand in markup or in a URL path. HTML escaping first tests whether
 * the text can be copied whole, and only otherwise repairs its UTF-8 and walks it by code points;
 * path encoding works byte by byte and needs no valid UTF-8.
 */
#include "app/status/pages/markup_escape.h"

#include "report/utf8_text.h"

#include <array>

namespace quellary::status {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::array<char, 16> kHexDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                          '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

bool forbiddenInMarkup(char32_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F) || isNonCharacter(c);
}

// Deliberately stricter than the escaping itself: a tab or a non-ASCII letter also answers false,
// which costs the slower walk but does not change the result.
bool plainText(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'')
            return false;
    }
    return true;
}

} // namespace

std::string escapeHtml(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    appendEscapedHtml(escaped, text);
    return escaped;
}

void appendEscapedHtml(std::string& escaped, std::string_view text)
{
    if (plainText(text)) {
        escaped += text;
        return;
    }
    // The repair comes first because the walk below steps by decoded lengths. Offsets from here on
    // belong to valid, not to text.
    const std::string valid = validUtf8(text);
    for (std::size_t at = 0; at < valid.size();) {
        const Utf8CodePoint point = codePointAt(valid, at);
        switch (point.value) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default:
            if (forbiddenInMarkup(point.value))
                escaped += kReplacement;
            else
                escaped.append(valid, at, point.length);
        }
        at += point.length;
    }
}

std::string urlPathSegment(std::string_view text)
{
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        // The unsigned value keeps the table index within 0 to 15 where char is signed. The bytes
        // C3 A9 of "é" become %C3%A9, and "/" becomes %2F, so it cannot start another segment.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHexDigits[byte >> 4];
            encoded += kHexDigits[byte & 0xF];
        }
    }
    return encoded;
}

} // namespace quellary::status
