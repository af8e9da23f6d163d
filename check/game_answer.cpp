/*
 * Sorts one frame from a game server into a form by its length, its opcode and the bytes just
 * behind them. The decoder first makes sure that the announced length and the number of bytes at
 * hand agree, because the later tests index into the frame on the strength of that. The exact
 * short forms come next, then the opcode is narrowed to the two of key packets, and only then do
 * length and content tell a key packet from a status answer.
 */
#include "check/game_answer.h"

#include "check/little_endian.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quellary {
namespace {

// Wire lengths of the key packets servers send: with an 8- or 16-byte key and the fields after it.
constexpr std::array<std::size_t, 7> kKeyPacketLengths{12, 20, 25, 26, 27, 28, 33};
// The close packet's opcode in the families that send one.
constexpr std::array<std::uint8_t, 3> kClosePacketOpcodes{0x20, 0x26, 0x36};

constexpr std::uint8_t kEarlyKeyOpcode = 0x00;
constexpr std::uint8_t kLaterKeyOpcode = 0x2E;

std::string hexByte(std::uint8_t value)
{
    // "0x2E" takes four characters and a closing zero, so it fits with room to spare.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

DecodedGameAnswer unrecognised(std::string why)
{
    DecodedGameAnswer answer;
    answer.whyUnrecognised = std::move(why);
    return answer;
}

bool isKeyPacketLength(std::size_t length)
{
    return std::find(kKeyPacketLengths.begin(), kKeyPacketLengths.end(), length) != kKeyPacketLengths.end();
}

} // namespace

std::size_t gameFrameLength(std::uint8_t low, std::uint8_t high)
{
    // The shift binds tighter than the or: bytes 0x04 and 0x01 give 4 + 256 = 260.
    return static_cast<std::size_t>(low) | static_cast<std::size_t>(high) << 8;
}

std::string_view gameAnswerFormName(GameAnswerForm form)
{
    switch (form) {
    case GameAnswerForm::KeyPacket:
        return "key_packet";
    case GameAnswerForm::ShortRefusal:
        return "short_refusal";
    case GameAnswerForm::ClosePacket:
        return "close_packet";
    case GameAnswerForm::StatusAnswer:
        return "status_answer";
    case GameAnswerForm::Unrecognised:
        break;
    }
    return "unrecognised";
}

DecodedGameAnswer decodeGameAnswer(std::span<const std::uint8_t> frame)
{
    if (frame.size() < kFrameHeaderSize)
        return unrecognised("fewer than the 2 bytes of a frame's length");
    const std::size_t length = gameFrameLength(frame[0], frame[1]);
    // A length of exactly 2 is turned away too, so the opcode read below has a byte to read.
    if (length <= kFrameHeaderSize)
        return unrecognised("a length of " + std::to_string(length) + ", shorter than a frame");
    if (length > kLongestGameFrame)
        return unrecognised("a frame of " + std::to_string(length) + " bytes, longer than a game server sends");
    // Missing and surplus bytes both end here; from now on length is also the bound for every
    // index.
    if (frame.size() != length)
        return unrecognised("a frame of " + std::to_string(length) + " bytes, but " + std::to_string(frame.size()) +
                            " bytes");
    const std::uint8_t opcode = frame[2];

    if (length == 4 && opcode == kLaterKeyOpcode && frame[3] == 0) {
        DecodedGameAnswer answer;
        answer.form = GameAnswerForm::ShortRefusal;
        answer.resultByte = 0;
        return answer;
    }
    // Has to stay ahead of the opcode test below, which would turn 0x20, 0x26 and 0x36 away.
    if (length == 3 && std::find(kClosePacketOpcodes.begin(), kClosePacketOpcodes.end(), opcode) !=
                           kClosePacketOpcodes.end()) {
        DecodedGameAnswer answer;
        answer.form = GameAnswerForm::ClosePacket;
        return answer;
    }
    if (opcode != kEarlyKeyOpcode && opcode != kLaterKeyOpcode)
        return unrecognised("a frame of " + std::to_string(length) + " bytes with opcode " + hexByte(opcode) +
                            ", no answer of a game server");
    // The length test must come first: a 3-byte frame with opcode 0x00 gets this far and has no
    // frame[3].
    if (isKeyPacketLength(length) && frame[3] <= 1) {
        DecodedGameAnswer answer;
        answer.form = GameAnswerForm::KeyPacket;
        answer.generation = opcode == kEarlyKeyOpcode ? OpcodeGeneration::Early : OpcodeGeneration::Later;
        answer.resultByte = frame[3];
        return answer;
    }
    // The status answer opens with world 1; no key packet has its length.
    if (!isKeyPacketLength(length) && length >= 7 && readLe32(frame, 3) == 1) {
        // Seven bytes are the least that hold a 32-bit number at index 3. Either key opcode may
        // lead here; generation and resultByte stay empty.
        DecodedGameAnswer answer;
        answer.form = GameAnswerForm::StatusAnswer;
        return answer;
    }
    // A 25-byte frame with opcode 0x2E and result byte 2 ends here: the byte rules out a key
    // packet, the length a status answer.
    return unrecognised("a frame of " + std::to_string(length) + " bytes with opcode " + hexByte(opcode) +
                        " of no known form");
}

} // namespace quellary
