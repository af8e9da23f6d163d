/*
 * Holds the table of chronicles and turns a user's choice from it into the packet that opens the
 * handshake. Parsing looks the name up in the table, takes generation and default protocol from
 * the entry found, and lets a number after the colon replace the default. The packet builder then
 * needs only the generation and the number. The table is constant, so these functions share no
 * changing state.
 */
#include "check/game_chronicle.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace quellary {
namespace {

// The numbers are those the servers of each chronicle accept out of the box; where their lists
// differ, one every list holds, else the newest.
constexpr std::array kChronicles{
    Chronicle{"c1", OpcodeGeneration::Early, 419},
    Chronicle{"c4", OpcodeGeneration::Early, 660},
    Chronicle{"interlude", OpcodeGeneration::Early, 746},
    Chronicle{"gracia-final", OpcodeGeneration::Later, 87},
    Chronicle{"epilogue", OpcodeGeneration::Later, 152},
    Chronicle{"freya", OpcodeGeneration::Later, 216},
    Chronicle{"high-five", OpcodeGeneration::Later, 273},
    Chronicle{"lindvior", OpcodeGeneration::Later, 531},
    Chronicle{"ertheia", OpcodeGeneration::Later, 610},
    Chronicle{"salvation", OpcodeGeneration::Later, 140},
    Chronicle{"homunculus", OpcodeGeneration::Later, 286},
    Chronicle{"return-of-the-queen-ant", OpcodeGeneration::Later, 311},
};

// Works on ASCII letters alone and does not depend on the locale.
char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    // Sizes are compared first because std::equal takes its length from a and would read past the
    // end of a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowered(x) == lowered(y);
           });
}

std::optional<std::int32_t> protocolOf(std::string_view text)
{
    // std::from_chars would accept a leading minus, so the digit test is what keeps "-1" out.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // 2147483648 is all digits but does not fit; it is reported as an error here and gives nothing
    // instead of a wrapped number.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

} // namespace

std::uint8_t protocolVersionOpcode(OpcodeGeneration generation)
{
    return generation == OpcodeGeneration::Early ? 0x00 : 0x0E;
}

std::uint8_t keyPacketOpcode(OpcodeGeneration generation)
{
    // decodeGameAnswer compares against constants of its own with these same two values, so the
    // two places must change together.
    return generation == OpcodeGeneration::Early ? 0x00 : 0x2E;
}

std::span<const Chronicle> knownChronicles()
{
    return kChronicles;
}

std::string chronicleListText()
{
    std::string text;
    for (const Chronicle& chronicle : kChronicles) {
        if (!text.empty())
            text += ", ";
        text += chronicle.name;
        text += " (" + std::to_string(chronicle.defaultProtocol) + ")";
    }
    return text;
}

std::optional<GameHandshake> parseGameHandshake(std::string_view text)
{
    // Without a colon the position is npos and substr takes the whole text. Only the first colon
    // splits: "c4:1:2" leaves "1:2", which fails the digit test.
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const auto chronicle = std::find_if(kChronicles.begin(), kChronicles.end(),
                                        [name](const Chronicle& known) { return sameName(known.name, name); });
    if (chronicle == kChronicles.end())
        return std::nullopt;
    // The name is stored as the table spells it, so "C4" and "c4" give equal handshakes.
    GameHandshake handshake{std::string(chronicle->name), chronicle->generation, chronicle->defaultProtocol};
    if (colon != std::string_view::npos) {
        const std::optional<std::int32_t> protocol = protocolOf(text.substr(colon + 1));
        if (!protocol)
            return std::nullopt;
        // Reached only with a valid number; "c4:" is refused and does not fall back to 660.
        handshake.protocol = *protocol;
    }
    return handshake;
}

std::array<std::uint8_t, 7> protocolVersionPacket(const GameHandshake& handshake)
{
    // Made unsigned for the byte shifts. Protocol 746 is 0x2EA, so interlude gives 07 00 00 EA 02
    // 00 00.
    const auto number = static_cast<std::uint32_t>(handshake.protocol);
    return {0x07,
            0x00,
            protocolVersionOpcode(handshake.generation),
            static_cast<std::uint8_t>(number),
            static_cast<std::uint8_t>(number >> 8),
            static_cast<std::uint8_t>(number >> 16),
            static_cast<std::uint8_t>(number >> 24)};
}

} // namespace quellary
