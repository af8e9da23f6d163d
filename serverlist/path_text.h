#pragma once

#include <filesystem>
#include <string>

namespace quellary {

// A path as the program shows it in messages: in the system's 8-bit code page. On Windows the
// path is held in UTF-16 and path::string() would give UTF-8; characters the code page lacks
// come out as the system's stand-in ('?').
std::string pathText(const std::filesystem::path& path);

} // namespace quellary
