#pragma once

#include <cstdint>
#include <filesystem>

namespace quellary {

// The temporary file a save writes beside target before it takes target's place: in the same
// folder, named "." + target's name + "." + number as 8 lower-case hexadecimal digits + ".tmp",
// for example ".quellary.ini.0badf00d.tmp".
std::filesystem::path tempFileBeside(const std::filesystem::path& target, std::uint32_t number);

// Whether name (a file name, no folder) is one that tempFileBeside gives for target.
bool isTempNameOf(const std::filesystem::path& name, const std::filesystem::path& target);

} // namespace quellary
