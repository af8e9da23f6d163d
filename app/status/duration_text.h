#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace quellary::status {

// Reads a length of time: a number with a unit, "500ms", "1s", "1.5s", "5m", "2h", "90d".
// Gives nothing for anything else (a bare number included: the caller decides what it means).
std::optional<std::chrono::milliseconds> parseDuration(std::string_view text);

} // namespace quellary::status
