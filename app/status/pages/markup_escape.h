#pragma once

#include <string>
#include <string_view>

namespace quellary::status {

// text made safe to stand in HTML or XML (SVG) text and in a double- or single-quoted attribute
// value: &, <, >, " and ' become character references; bytes that are not valid UTF-8, the control
// characters (C0 but tab, line feed and carriage return; DEL; C1, U+0080..U+009F) and the
// non-characters (U+FDD0..U+FDEF, U+FFFE, U+FFFF and the last two of every plane) become U+FFFD:
// HTML calls them parse errors and XML 1.0 does not allow all of them. Every text of a page or badge that did not come from this program's own
// literals goes through here.
std::string escapeHtml(std::string_view text);

// escapeHtml(text) appended to out, without a copy when text needs no change (the usual case).
void appendEscapedHtml(std::string& out, std::string_view text);

// text for a path segment of a URL: unreserved characters (A-Z a-z 0-9 - . _ ~) as they are,
// every other byte as %HH.
std::string urlPathSegment(std::string_view text);

} // namespace quellary::status
