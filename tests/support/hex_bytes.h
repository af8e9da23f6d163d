#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quellary::testkit {

// Bytes of a hex text ("03ab0c"); blanks and line breaks are ignored.
std::vector<std::uint8_t> bytesFromHex(const std::string& hex);

// The first line of a file in the test data folder, as bytes (the captured greetings).
std::vector<std::uint8_t> capturedGreeting(const std::string& fileName);

} // namespace quellary::testkit
