// Host text to address. Properties, for any text:
// - literalAddressOf gives 127.0.0.1 for "LOCALHOST" in any letter case, and otherwise exactly
//   what a reference gives: four parts between full stops, each read by the reference integer
//   reader and within 0..255, or nothing;
// - an address it gives, written back as dotted decimal, gives the same address again.
#include "check/host_address.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/reference_integer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quellary::Ipv4Address;
using quellary::fuzz::require;

bool isLocalhostWord(std::string_view text)
{
    constexpr std::string_view kWord = "localhost";
    if (text.size() != kWord.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kWord[i])
            return false;
    }
    return true;
}

std::optional<Ipv4Address> referenceAddressOf(std::string_view text)
{
    if (isLocalhostWord(text))
        return Ipv4Address{127, 0, 0, 1};
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() != 4)
        return std::nullopt;
    Ipv4Address address{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto value = quellary::fuzz::referenceIntegerText(parts[i]);
        if (!value || *value < 0 || *value > 255)
            return std::nullopt;
        address[i] = static_cast<std::uint8_t>(*value);
    }
    return address;
}

std::string dottedText(const Ipv4Address& address)
{
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) +
        "." + std::to_string(address[3]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<Ipv4Address> address = quellary::literalAddressOf(text);
    require(address == referenceAddressOf(text), "literalAddressOf agrees with the reference");
    if (address)
        require(quellary::literalAddressOf(dottedText(*address)) == address, "a found address reads back");
    return 0;
}
