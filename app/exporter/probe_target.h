#pragma once

#include "check/host_address.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace quellary {

// The longest target text the exporter reads; longer ones are refused before anything else.
inline constexpr std::size_t kMaxTargetLength = 2047;

// What a target text is, once read.
struct TargetReading {
    // Why the exporter will not probe it, as one line for the client; empty when it will.
    std::string_view problem;
    // The address the check will use without asking the resolver: set for dotted-decimal IPv4
    // addresses and for "localhost" (any letter case), as the check itself reads them.
    std::optional<Ipv4Address> address;

    bool acceptable() const { return problem.empty(); }
};

// Reads a target: a plain host name (labels of letters, digits and hyphens between full stops,
// the last one starting with a letter, at most 253 characters with an optional final full stop)
// or a dotted-decimal IPv4 address. Anything else (a port, a scheme, a path, IPv6, blanks, octal
// or hexadecimal parts, ...) is refused: the check itself picks the ports, and a number the
// system's resolver reads differently from the check must never reach it.
TargetReading readTarget(std::string_view target);

// Whether text is a plain host name by the rules above (not an address).
bool isPlainHostName(std::string_view text);

// Whether a and b name the same host: letter case and one final full stop do not count.
bool sameHostName(std::string_view a, std::string_view b);

} // namespace quellary
