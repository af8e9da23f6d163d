#pragma once

#include "check/game_chronicle.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quellary {

// A game server's frame: a 2-byte little-endian length that counts itself, then the opcode.
inline constexpr std::size_t kFrameHeaderSize = 2;
// The longest frame the servers' own readers take; a longer one is no game server's.
inline constexpr std::size_t kLongestGameFrame = 0x8000;

// The frame length the first two bytes announce.
std::size_t gameFrameLength(std::uint8_t low, std::uint8_t high);

// The forms a game server's first answer to ProtocolVersion takes.
enum class GameAnswerForm {
    KeyPacket,    // the family's key packet, with its result byte (1 accepts the protocol)
    ShortRefusal, // 04 00 2E 00: the protocol is refused
    ClosePacket,  // 03 00 then 0x20, 0x26 or 0x36: the server closes the connection
    StatusAnswer, // the status answer some servers give (world 1, player counts, filler)
    Unrecognised, // anything else: no answer of a game server
};

// "key_packet", "short_refusal", "close_packet", "status_answer", "unrecognised".
std::string_view gameAnswerFormName(GameAnswerForm form);

struct DecodedGameAnswer {
    GameAnswerForm form = GameAnswerForm::Unrecognised;
    // The key packet's generation, from its opcode.
    std::optional<OpcodeGeneration> generation;
    // The key packet's result byte; 0 for the short refusal.
    std::optional<std::uint8_t> resultByte;
    // For an unrecognised answer: why it is none, in words ("a length of 1, shorter than a frame").
    std::string whyUnrecognised;
};

// Decodes one frame as read: its length bytes first, then as many bytes as they announce. A key
// packet is recognised by its opcode, one of the lengths seen from servers (12, 20, 25 to 28 and
// 33 bytes) and a result byte of 0 or 1; the fields after the key are never relied on. Any
// input is accepted.
DecodedGameAnswer decodeGameAnswer(std::span<const std::uint8_t> frame);

} // namespace quellary
