#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quellary {

// The two opcode generations of the game server's first exchange; they are never mixed.
enum class OpcodeGeneration {
    Early, // C1 to C6 Interlude: ProtocolVersion 0x00, key packet 0x00
    Later, // The Kamael and everything after it: ProtocolVersion 0x0E, key packet 0x2E
};

// The opcode a client's ProtocolVersion has, and the one the server's key packet has.
std::uint8_t protocolVersionOpcode(OpcodeGeneration generation);
std::uint8_t keyPacketOpcode(OpcodeGeneration generation);

// A chronicle the handshake can speak: its name on the command line, its opcode generation, and
// the protocol number its servers accept in their shipped configurations.
struct Chronicle {
    std::string_view name;
    OpcodeGeneration generation;
    std::int32_t defaultProtocol;
};

// Every chronicle known by name, oldest first.
std::span<const Chronicle> knownChronicles();

// The names of knownChronicles(), with their default numbers: "c4 (660), interlude (746), ...".
std::string chronicleListText();

// What the game probe sends when asked for a handshake.
struct GameHandshake {
    std::string chronicle; // a name of knownChronicles()
    OpcodeGeneration generation = OpcodeGeneration::Early;
    std::int32_t protocol = 0;

    bool operator==(const GameHandshake&) const = default;
};

// Reads "CHRONICLE" or "CHRONICLE:PROTOCOL" (a number from 0 to 2147483647); the name's case
// does not matter. Nothing when the text is neither.
std::optional<GameHandshake> parseGameHandshake(std::string_view text);

// The 7 bytes of the client's ProtocolVersion on the wire: the length 7 (little-endian, counting
// itself), the generation's opcode, the protocol number as a little-endian 32-bit integer.
std::array<std::uint8_t, 7> protocolVersionPacket(const GameHandshake& handshake);

} // namespace quellary
