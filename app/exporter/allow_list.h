#pragma once

#include "check/host_address.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellary {

// An IPv4 network: an address and how many leading bits of it count.
struct Ipv4Range {
    Ipv4Address network{};
    int prefixLength = 32;

    bool contains(const Ipv4Address& address) const;
    // "10.0.0.0/8".
    std::string text() const;
};

// The targets an exporter may probe. Empty, it allows every target. Otherwise a target is
// allowed when it is a host name listed by name (letter case and a final full stop do not count)
// or an address inside a listed range. A host name is never resolved to decide: a name is allowed
// only by name, even when it would resolve into an allowed range, so that the list never depends
// on what a resolver answers at the time. "localhost" is the address 127.0.0.1, as the check
// reads it, so a range holding that address allows it too.
class AllowList {
public:
    // Reads entries: each value may hold several, separated by commas, each a CIDR range
    // ("10.0.0.0/8", host bits are ignored), a dotted-decimal address (a range of one) or a plain
    // host name. Blanks around entries do not count. Gives nothing and sets error to one line
    // naming the bad entry when an entry is none of these.
    static std::optional<AllowList> parse(const std::vector<std::string>& values, std::string& error);

    bool empty() const { return m_ranges.empty() && m_names.empty(); }
    // Whether target (read by readTarget, with the address it gave) may be probed.
    bool allows(std::string_view target, const std::optional<Ipv4Address>& address) const;
    // The entries as read, ranges first: "10.0.0.0/8", "game.example.org".
    std::vector<std::string> entries() const;

private:
    std::vector<Ipv4Range> m_ranges;
    std::vector<std::string> m_names;
};

// Reads a strict dotted-decimal IPv4 address: four numbers 0 to 255 of one to three digits.
std::optional<Ipv4Address> parseDottedAddress(std::string_view text);

// Reads "a.b.c.d/n" (n from 0 to 32) or a bare address (n = 32); host bits are cleared.
std::optional<Ipv4Range> parseIpv4Range(std::string_view text);

} // namespace quellary
