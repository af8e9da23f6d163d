#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quellary {

// The 32-bit little-endian word at offset at; the caller makes sure the four bytes are there.
inline std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
        static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Writes value as a 32-bit little-endian word at offset at; the caller makes sure there is room.
inline void writeLe32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace quellary
