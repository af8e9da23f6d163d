#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quellary {

using Ipv4Address = std::array<std::uint8_t, 4>;

// The address a host text stands for without asking the resolver: "LOCALHOST" in any letter case
// (the whole text) is 127.0.0.1; four parts separated by full stops, each an integer text from 0
// to 255, is that address. Any other text (empty, trailing blank, five parts, ...) gives nothing
// and goes to the resolver unchanged.
std::optional<Ipv4Address> literalAddressOf(std::string_view hostText);

} // namespace quellary
