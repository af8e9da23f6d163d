#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quellary {

// Size of the RSA-1024 modulus a login server sends in its greeting.
inline constexpr std::size_t kModulusSize = 128;

// The modulus, big-endian, from the scrambled form the server sends.
std::array<std::uint8_t, kModulusSize>
unscrambledModulus(std::span<const std::uint8_t, kModulusSize> scrambled);

// The first 8 bytes of the SHA-256 of the unscrambled modulus, as 16 lower-case hex digits. None
// when libgcrypt cannot be used.
std::optional<std::string> keyFingerprint(std::span<const std::uint8_t, kModulusSize> scrambled);

} // namespace quellary
