/*
 * Makes text fit for HTML or XML, JSON strings and URL path segments. The HTML and JSON routes
 * first pass text through validUtf8 and then work byte by byte, which is sound because the
 * characters they replace are ASCII and never occur inside a longer UTF-8 sequence. urlPathSegment
 * encodes the bytes as given, without that step.
 */
#include "app/status/pages/markup_escape.h"

#include "report/utf8_text.h"

#include <array>

namespace quellary::status {
namespace {

// U+FFFD in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::array<char, 16> kHexDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                          '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

bool forbiddenInXml(unsigned char c)
{
    // XML 1.0 allows no control character below 0x20 except these three, not even as a reference,
    // so they have to be replaced; DEL is treated the same way.
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

bool plainText(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Any byte from 0x7F up takes the slow path, since it may be part of invalid UTF-8. Tabs
        // and line breaks go there too and come out unchanged.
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
    // The common case, copied whole without the validated copy made below.
    if (plainText(text)) {
        escaped += text;
        return;
    }
    const std::string valid = validUtf8(text);
    for (const char c : valid) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default:
            if (forbiddenInXml(static_cast<unsigned char>(c)))
                escaped += kReplacement;
            else
                escaped += c;
        }
    }
}

std::string jsonString(std::string_view text)
{
    const std::string valid = validUtf8(text);
    std::string json = "\"";
    json.reserve(valid.size() + 2);
    for (const char c : valid) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\r': json += "\\r"; break;
        case '\t': json += "\\t"; break;
        default:
            if (byte < 0x20 || c == '<' || c == '>' || c == '&' || byte == 0x7F) {
                json += "\\u00";
                json += kHexDigits[byte >> 4];
                json += kHexDigits[byte & 0xF];
            } else {
                json += c;
            }
        }
    }
    json += '"';
    return json;
}

std::string urlPathSegment(std::string_view text)
{
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Everything else is encoded, the slash included, so the text stays a single segment: "a
        // b/c" gives "a%20b%2Fc". A character of several bytes gets one escape for each byte.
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
