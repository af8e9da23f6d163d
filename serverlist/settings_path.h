#pragma once

#include <filesystem>

namespace quellary {

// The folder of the running executable, from the system's record of it (never the working
// directory). Throws std::filesystem::filesystem_error when the system cannot tell.
std::filesystem::path executableDirectory();

// The settings file: "quellary.ini" beside the running executable.
std::filesystem::path settingsFilePath();

} // namespace quellary
