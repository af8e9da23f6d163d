#pragma once

#include <string>
#include <string_view>

namespace quellary::status {

// text made safe to stand in HTML or XML (SVG) text and in a double- or single-quoted attribute
// value: &, <, >, " and ' become character references; bytes that are not valid UTF-8 and control
// characters that XML 1.0 forbids (all below U+0020 but tab, line feed and carriage return, and
// DEL) become U+FFFD. Every text of a page or badge that did not come from this program's own
// literals goes through here.
std::string escapeHtml(std::string_view text);

// escapeHtml(text) appended to out, without a copy when text needs no change (the usual case).
void appendEscapedHtml(std::string& out, std::string_view text);

// text as a JSON string literal, quotes included. Bytes that are not valid UTF-8 become U+FFFD;
// "<", ">" and "&" are written as \u escapes too, so the text is safe inside a <script> block or an
// HTML attribute should anyone paste it there.
std::string jsonString(std::string_view text);

// text for a path segment of a URL: unreserved characters (A-Z a-z 0-9 - . _ ~) as they are,
// every other byte as %HH.
std::string urlPathSegment(std::string_view text);

} // namespace quellary::status
