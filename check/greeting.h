#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quellary {

// The login server's greeting as the log shows it: "0x" and two upper-case hex digits for each
// byte, length byte first, separated by blanks ("0x03 0xAB 0x0C").
std::string greetingDump(std::span<const std::uint8_t> greeting);

} // namespace quellary
