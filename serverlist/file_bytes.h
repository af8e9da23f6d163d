#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace quellary {

// A settings file is a few kilobytes; anything larger is not one, and is not read into memory.
inline constexpr std::size_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

// Why readFileBytes gave no content.
struct FileReadFailure {
    enum class Kind {
        NotRegularFile, // missing, a folder, a FIFO, a device, ...
        TooLarge,       // longer than the limit
        SystemError,    // could not be opened or read; error says why
    };
    Kind kind = Kind::SystemError;
    std::error_code error;
};

// The whole content of a regular file; none when it is missing, is not a regular file, cannot
// be read, or is longer than maxBytes, and then failure (when given) says which. Never blocks on
// a FIFO or a device: what is not a regular file is not read.
std::optional<std::string> readFileBytes(const std::filesystem::path& file, std::size_t maxBytes,
                                         FileReadFailure* failure = nullptr);

} // namespace quellary
