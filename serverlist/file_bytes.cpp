#include "serverlist/file_bytes.h"

#include <array>
#include <fstream>
#include <system_error>

namespace quellary {

std::optional<std::string> readFileBytes(const std::filesystem::path& file, std::size_t maxBytes)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Read in chunks rather than trusting the size up front: the file may change meanwhile.
    std::string bytes;
    std::array<char, 64 * 1024> chunk{};
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > maxBytes - bytes.size()) {
            return std::nullopt;
        }
        bytes.append(chunk.data(), got);
    }
    if (in.bad() || !in.eof()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace quellary
