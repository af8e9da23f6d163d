#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quellary {

// The body of an encrypted greeting (the bytes after the two length bytes) as the server wrote
// it before wrapping: Blowfish-ECB with the servers' static key undone (each 32-bit half-block
// read little-endian, as those servers do), then the rolling XOR pass undone from its final key
// at offset size - 8. None when the size is not a whole number of 8-byte blocks, is under 16, or
// libgcrypt cannot be used. Says nothing about whether the result is an Init packet.
std::optional<std::vector<std::uint8_t>> unwrapEncryptedBody(std::span<const std::uint8_t> body);

} // namespace quellary
