/*
 * Parses hex text digit by digit into bytes, and loads test data by passing a file's first line
 * through the same parser.
 */
#include "tests/support/hex_bytes.h"

#include <fstream>
#include <stdexcept>

namespace quellary::testkit {

std::vector<std::uint8_t> bytesFromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    // The high digit waiting for its partner, or -1 between bytes. Blanks leave it as it is, so "0
    // 3" gives the one byte 3.
    int pending = -1;
    for (char c : hex) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c == ' ' || c == '\r' || c == '\n' || c == '\t')
            continue;
        else
            throw std::invalid_argument("not a hex digit in: " + hex);
        if (pending < 0) {
            pending = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
            pending = -1;
        }
    }
    if (pending >= 0)
        throw std::invalid_argument("odd number of hex digits in: " + hex);
    return bytes;
}

std::vector<std::uint8_t> capturedGreeting(const std::string& fileName)
{
    std::ifstream file(std::string(QUELLARY_TEST_DATA_DIR) + "/" + fileName);
    std::string line;
    // An empty file fails here too, while an empty first line gives no bytes.
    if (!std::getline(file, line))
        throw std::runtime_error("cannot read test data " + fileName);
    return bytesFromHex(line);
}

} // namespace quellary::testkit
