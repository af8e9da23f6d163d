#include "check/greeting_decoder.h"

#include "check/greeting_unwrap.h"
#include "check/little_endian.h"
#include "check/modulus_fingerprint.h"

#include <algorithm>
#include <array>

namespace quellary {
namespace {

// Offsets into the packet body (after the two length bytes), the same in every form.
constexpr std::size_t kSessionIdAt = 1;
constexpr std::size_t kRevisionAt = 5;
constexpr std::size_t kModulusAt = 9;
constexpr std::size_t kHeaderSize = 9; // opcode, session id, revision
constexpr std::size_t kConstantsAt = kModulusAt + kModulusSize;
// The 0 after the Blowfish key: the plain form has 4 bytes that nothing writes before the key.
constexpr std::size_t kPlainKeyEndAt = kConstantsAt + 16 + 4 + 16;
constexpr std::size_t kEncryptedKeyEndAt = kConstantsAt + 16 + 16;

// The 16 bytes most servers of both keyed forms write after the modulus; some later packs write
// 16 zeros there instead.
constexpr std::array<std::uint8_t, 16> kKeyedConstants{0x4E, 0x95, 0xDD, 0x29, 0xFC, 0x9C, 0xC3, 0x77,
                                                       0x20, 0xB6, 0xAD, 0x97, 0xF7, 0xE0, 0xBD, 0x07};

constexpr std::uint8_t kInitOpcode = 0x00;
constexpr std::uint32_t kShortRevision = 0x785A;
constexpr std::uint32_t kKeyedRevision = 0xC621;

// Body sizes each form is known to have.
constexpr std::size_t kShortPaddedBody = 12; // padded to a multiple of 4
constexpr std::size_t kPlainBody = 157;
constexpr std::size_t kPlainWithBlowfishKeyBody = 174;
constexpr std::size_t kEncryptedMinBody = 184;
constexpr std::size_t kEncryptedBlock = 8;

// The packet body when the greeting is one whole packet: the length byte gives its size, the
// high length byte is 0, and there is at least an opcode.
std::optional<std::span<const std::uint8_t>> packetBody(std::span<const std::uint8_t> greeting)
{
    if (greeting.size() < 3 || greeting[0] != greeting.size() || greeting[1] != 0)
        return std::nullopt;
    return greeting.subspan(2);
}

bool isInit(std::span<const std::uint8_t> body, std::uint32_t revision)
{
    return body.size() >= kHeaderSize && body[0] == kInitOpcode && readLe32(body, kRevisionAt) == revision;
}

DecodedGreeting decodeShort(std::span<const std::uint8_t> body)
{
    const auto padding = body.subspan(std::min(body.size(), kHeaderSize));
    const bool known = body.size() == kHeaderSize ||
        (body.size() == kShortPaddedBody &&
         std::ranges::all_of(padding, [](std::uint8_t b) { return b == 0; }));
    if (!known || !isInit(body, kShortRevision))
        return {};
    return {GreetingForm::Short, kShortRevision, readLe32(body, kSessionIdAt), std::nullopt};
}

bool isKnownConstants(std::span<const std::uint8_t> bytes)
{
    return std::ranges::equal(bytes, kKeyedConstants) ||
        std::ranges::all_of(bytes, [](std::uint8_t b) { return b == 0; });
}

// The fields of a plain Init body that carries the server's key, in either form: the opcode, the
// revision and the constant bytes (either known set) must match, and the 0 after the Blowfish key
// when there is one.
DecodedGreeting decodeKeyedBody(std::span<const std::uint8_t> body, GreetingForm form, std::size_t keyEndAt)
{
    if (body.size() < kConstantsAt + kKeyedConstants.size() || !isInit(body, kKeyedRevision) ||
        !isKnownConstants(body.subspan(kConstantsAt, kKeyedConstants.size())))
        return {};
    if (body.size() > keyEndAt && body[keyEndAt] != 0)
        return {};
    std::optional<std::string> fingerprint = keyFingerprint(body.subspan<kModulusAt, kModulusSize>());
    if (!fingerprint)
        return {};
    return {form, kKeyedRevision, readLe32(body, kSessionIdAt), std::move(fingerprint)};
}

DecodedGreeting decodePlain(std::span<const std::uint8_t> body)
{
    if (body.size() != kPlainBody && body.size() != kPlainWithBlowfishKeyBody)
        return {};
    return decodeKeyedBody(body, GreetingForm::Plain, kPlainKeyEndAt);
}

DecodedGreeting decodeEncrypted(std::span<const std::uint8_t> body)
{
    if (body.size() < kEncryptedMinBody || body.size() % kEncryptedBlock != 0)
        return {};
    const std::optional<std::vector<std::uint8_t>> plain = unwrapEncryptedBody(body);
    if (!plain)
        return {};
    return decodeKeyedBody(*plain, GreetingForm::Encrypted, kEncryptedKeyEndAt);
}

} // namespace

std::string_view greetingFormName(GreetingForm form)
{
    switch (form) {
    case GreetingForm::Short:
        return "short";
    case GreetingForm::Plain:
        return "plain";
    case GreetingForm::Encrypted:
        return "encrypted";
    case GreetingForm::Unrecognised:
        break;
    }
    return "unrecognised";
}

DecodedGreeting decodeGreeting(std::span<const std::uint8_t> greeting)
{
    const std::optional<std::span<const std::uint8_t>> body = packetBody(greeting);
    if (!body)
        return {};
    // The forms' sizes do not overlap, so at most one of them can match.
    for (const auto decode : {decodeShort, decodePlain, decodeEncrypted}) {
        DecodedGreeting decoded = decode(*body);
        if (decoded.form != GreetingForm::Unrecognised)
            return decoded;
    }
    return {};
}

} // namespace quellary
