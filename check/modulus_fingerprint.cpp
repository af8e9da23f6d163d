/*
 * Turns the scrambled modulus of a login server's greeting into a short printable fingerprint of
 * its key. keyFingerprint makes sure libgcrypt is ready, hashes what unscrambledModulus returns
 * and writes the start of the digest as hex.
 */
#include "check/modulus_fingerprint.h"

#include "check/gcrypt_ready.h"

#include <gcrypt.h>

#include <algorithm>

namespace quellary {
namespace {

constexpr std::size_t kFingerprintBytes = 8;
constexpr std::size_t kSha256Bytes = 32;

void xorInto(std::array<std::uint8_t, kModulusSize>& bytes, std::size_t target, std::size_t source,
             std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        bytes[target + i] ^= bytes[source + i];
}

} // namespace

std::array<std::uint8_t, kModulusSize>
unscrambledModulus(std::span<const std::uint8_t, kModulusSize> scrambled)
{
    std::array<std::uint8_t, kModulusSize> modulus;
    std::copy(scrambled.begin(), scrambled.end(), modulus.begin());
    // The server's four scrambling steps, undone in reverse order.
    xorInto(modulus, 0x40, 0x00, 0x40);
    xorInto(modulus, 0x0D, 0x34, 4);
    // Needs the upper half as the first step restored it, and must come after the four-byte XOR,
    // which works on the lower half while that is still masked.
    xorInto(modulus, 0x00, 0x40, 0x40);
    std::swap_ranges(modulus.begin(), modulus.begin() + 4, modulus.begin() + 0x4D);
    return modulus;
}

std::optional<std::string> keyFingerprint(std::span<const std::uint8_t, kModulusSize> scrambled)
{
    if (!gcryptReady())
        return std::nullopt;
    const std::array<std::uint8_t, kModulusSize> modulus = unscrambledModulus(scrambled);
    std::array<std::uint8_t, kSha256Bytes> digest{};
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), modulus.data(), modulus.size());

    static constexpr char kDigits[] = "0123456789abcdef";
    std::string fingerprint;
    fingerprint.reserve(2 * kFingerprintBytes);
    for (std::size_t i = 0; i < kFingerprintBytes; ++i) {
        // High half first, so the byte 0x3F becomes "3f".
        fingerprint += kDigits[digest[i] >> 4];
        fingerprint += kDigits[digest[i] & 0x0F];
    }
    return fingerprint;
}

} // namespace quellary
