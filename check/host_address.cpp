#include "check/host_address.h"

#include "text/integer_text.h"
#include "text/letter_case.h"

namespace quellary {
namespace {

// Four decimal numbers of 0 to 255 between full stops; nothing is allocated, as every host of a
// long list comes through here.
std::optional<Ipv4Address> dottedAddressOf(std::string_view text)
{
    Ipv4Address address{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const std::size_t stop = text.find('.', start);
        const bool last = i + 1 == address.size();
        if ((stop == std::string_view::npos) != last)
            return std::nullopt;
        const std::optional<std::int32_t> value = readIntegerText(text.substr(start, last ? stop : stop - start));
        if (!value || *value < 0 || *value > 255)
            return std::nullopt;
        address[i] = static_cast<std::uint8_t>(*value);
        start = stop + 1;
    }
    return address;
}

} // namespace

std::optional<Ipv4Address> literalAddressOf(std::string_view hostText)
{
    if (equalsIgnoringCase(hostText, "LOCALHOST"))
        return Ipv4Address{127, 0, 0, 1};
    return dottedAddressOf(hostText);
}

} // namespace quellary
