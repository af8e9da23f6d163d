// Greeting decoder. Properties, for any bytes:
// - decoding never crashes and gives the same result twice;
// - an unrecognised greeting has no field set;
// - a recognised one is one whole packet (length byte = size, high length byte 0) of a size its
//   form has, with its form's revision, a session id, and a key fingerprint of 16 lower-case hex
//   digits exactly when the form carries a key; the plain forms' fields are the bytes at their
//   offsets;
// - a plain greeting, wrapped as an encrypted one (XOR pass and static-key Blowfish, as those
//   servers do), decodes to the same session id and fingerprint; an encrypted one, unwrapped and
//   sent plain, too.
#include "check/gcrypt_ready.h"
#include "check/greeting_decoder.h"
#include "check/greeting_unwrap.h"
#include "fuzz/fuzz_check.h"

#include <gcrypt.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using quellary::DecodedGreeting;
using quellary::GreetingForm;
using quellary::fuzz::require;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPlainBody = 157;
// Opcode, session id and revision, the modulus and the 16 constant bytes: where the plain form's 4
// unwritten bytes start.
constexpr std::size_t kPlainUnwrittenAt = 9 + 128 + 16;
constexpr std::size_t kEncryptedBody = 184;

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
        static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void putLe32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes framed(std::span<const std::uint8_t> body)
{
    Bytes greeting(body.size() + 2);
    greeting[0] = static_cast<std::uint8_t>(greeting.size());
    std::copy(body.begin(), body.end(), greeting.begin() + 2);
    return greeting;
}

bool isFingerprint(const std::string& text)
{
    return text.size() == 16 &&
        std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool sameFields(const DecodedGreeting& a, const DecodedGreeting& b)
{
    return a.form == b.form && a.revision == b.revision && a.sessionId == b.sessionId &&
        a.keyFingerprint == b.keyFingerprint;
}

// What a server of the encrypted family does to the same Init before sending it. Its body has no
// room for the 4 bytes that the plain form leaves unwritten after the constant bytes: a Blowfish key
// follows those constants at once.
Bytes wrappedAsEncrypted(std::span<const std::uint8_t> plainBody, std::uint32_t xorKey)
{
    Bytes body(kEncryptedBody, 0);
    const auto unwritten = plainBody.begin() + kPlainUnwrittenAt;
    std::copy(unwritten + 4, plainBody.end(), std::copy(plainBody.begin(), unwritten, body.begin()));
    const std::size_t stop = body.size() - 8;
    for (std::size_t at = 4; at < stop; at += 4) {
        xorKey += le32(body, at);
        putLe32(body, at, le32(body, at) ^ xorKey);
    }
    putLe32(body, stop, xorKey);

    static constexpr std::array<std::uint8_t, 16> kKey{0x6B, 0x60, 0xCB, 0x5B, 0x82, 0xCE, 0x90, 0xB1,
                                                       0xCC, 0x2B, 0x6C, 0x55, 0x6C, 0x6C, 0x6C, 0x6C};
    require(quellary::gcryptReady(), "libgcrypt starts");
    gcry_cipher_hd_t cipher = nullptr;
    require(gcry_cipher_open(&cipher, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0) == 0, "Blowfish opens");
    require(gcry_cipher_setkey(cipher, kKey.data(), kKey.size()) == 0, "the static key is taken");
    const auto reverseEachWord = [&body] {
        for (std::size_t at = 0; at < body.size(); at += 4)
            std::reverse(body.begin() + at, body.begin() + at + 4);
    };
    reverseEachWord();
    require(gcry_cipher_encrypt(cipher, body.data(), body.size(), nullptr, 0) == 0, "Blowfish encrypts");
    reverseEachWord();
    gcry_cipher_close(cipher);
    return framed(body);
}

void checkRecognisedFields(std::span<const std::uint8_t> greeting, const DecodedGreeting& decoded)
{
    require(greeting.size() >= 3 && greeting[0] == greeting.size() && greeting[1] == 0, "one whole packet");
    require(decoded.revision && decoded.sessionId, "revision and session id set");
    const std::size_t size = greeting.size();
    switch (decoded.form) {
    case GreetingForm::Short:
        require(size == 11 || size == 14, "a short greeting's size");
        require(*decoded.revision == 0x785A, "a short greeting's revision");
        require(!decoded.keyFingerprint, "no fingerprint without a key");
        break;
    case GreetingForm::Plain:
        require(size == 159 || size == 176, "a plain greeting's size");
        require(*decoded.revision == 0xC621, "a plain greeting's revision");
        break;
    case GreetingForm::Encrypted:
        require(size >= 186 && (size - 2) % 8 == 0, "an encrypted greeting's size");
        require(*decoded.revision == 0xC621, "an encrypted greeting's revision");
        break;
    case GreetingForm::Unrecognised:
        break;
    }
    if (decoded.form != GreetingForm::Short)
        require(decoded.keyFingerprint && isFingerprint(*decoded.keyFingerprint),
                "a fingerprint of 16 hex digits");
    if (decoded.form != GreetingForm::Encrypted) {
        require(le32(greeting, 3) == *decoded.sessionId, "the session id as sent");
        require(le32(greeting, 7) == *decoded.revision, "the revision as sent");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> greeting(data, size);
    const DecodedGreeting decoded = quellary::decodeGreeting(greeting);
    require(sameFields(decoded, quellary::decodeGreeting(greeting)), "the same result twice");

    if (decoded.form == GreetingForm::Unrecognised) {
        require(!decoded.revision && !decoded.sessionId && !decoded.keyFingerprint,
                "no field when unrecognised");
        return 0;
    }
    checkRecognisedFields(greeting, decoded);

    if (decoded.form == GreetingForm::Plain) {
        const Bytes encrypted = wrappedAsEncrypted(greeting.subspan(2), *decoded.sessionId ^ 0x5A5A5A5A);
        const DecodedGreeting again = quellary::decodeGreeting(encrypted);
        require(again.form == GreetingForm::Encrypted && again.sessionId == decoded.sessionId &&
                    again.keyFingerprint == decoded.keyFingerprint,
                "a plain greeting wrapped decodes the same");
    }
    if (decoded.form == GreetingForm::Encrypted) {
        const auto plainBody = quellary::unwrapEncryptedBody(greeting.subspan(2));
        require(plainBody.has_value(), "a decoded greeting unwraps");
        const DecodedGreeting again =
            quellary::decodeGreeting(framed(std::span(*plainBody).first(kPlainBody)));
        require(again.form == GreetingForm::Plain && again.sessionId == decoded.sessionId &&
                    again.keyFingerprint == decoded.keyFingerprint,
                "an encrypted greeting unwrapped decodes the same");
    }
    return 0;
}
