#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quellary {

// A settings file is a few kilobytes; anything larger is not one, and is not read into memory.
inline constexpr std::size_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

// The whole content of a regular file; none when it is missing, is not a regular file, cannot
// be read, or is longer than maxBytes.
std::optional<std::string> readFileBytes(const std::filesystem::path& file, std::size_t maxBytes);

} // namespace quellary
