#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quellary {

// The known forms of the login server's first packet.
enum class GreetingForm {
    Short,        // session id and protocol revision only
    Plain,        // unencrypted, with the server's scrambled key
    Encrypted,    // Blowfish with the well-known static key, after a rolling XOR pass
    Unrecognised, // anything else; never an error
};

// "short", "plain", "encrypted", "unrecognised".
std::string_view greetingFormName(GreetingForm form);

// What the greeting tells about the login server. Fields are set only when the bytes match a
// known form's size, opcode, revision and fixed bytes (the keyed forms' 16 constant bytes, and
// the 0 after a Blowfish key). The keyed forms have no checksum: a changed byte of the session
// id or of the modulus still decodes, to another session id or fingerprint, and the encrypted
// form's rolling XOR spreads a change only partly, so some other changed bytes do too.
struct DecodedGreeting {
    GreetingForm form = GreetingForm::Unrecognised;
    std::optional<std::uint32_t> revision;
    std::optional<std::uint32_t> sessionId;
    // The first 8 bytes of the SHA-256 of the unscrambled RSA modulus, as 16 lower-case hex
    // digits: which key of the server's pool this connection got. A server hands each connection
    // one of several keys at random, so it changes between connections of a healthy server and
    // never tells a restart. None for the short form.
    std::optional<std::string> keyFingerprint;
};

// Decodes a greeting as the status check reads it: the length byte first (the packet's low
// length byte), then the bytes it announces. Any input, however short or odd, is accepted.
DecodedGreeting decodeGreeting(std::span<const std::uint8_t> greeting);

} // namespace quellary
