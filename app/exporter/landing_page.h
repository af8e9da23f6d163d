#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quellary {

// text with &, <, >, " and ' written as character references, safe in HTML text and in quoted
// attribute values.
std::string escapeHtml(std::string_view text);

// The exporter's home page: what it is, a form that asks /probe for a target, and links to
// /metrics. allowEntries lists the --allow entries (empty: every target is allowed).
std::string landingPage(std::string_view version, const std::vector<std::string>& allowEntries);

} // namespace quellary
