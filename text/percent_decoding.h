#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellary {

// A URL path segment decoded: each %HH becomes its byte; none when a "%" lacks two hex digits.
std::optional<std::string> percentDecoded(std::string_view text);

// A query string's name or value decoded as forms send it: "+" is a space and %HH a byte; a "%"
// without two hex digits stays as it is.
std::string formDecoded(std::string_view text);

} // namespace quellary
