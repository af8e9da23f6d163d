#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellary {

// The key of host number index (from 1): "srv" and the number in decimal, no leading zeros.
std::string serverKeyName(std::int64_t index);

// The host number a key name stands for ("srv7", any letter case, gives 7); none for names such
// as "srv0", "srv07" or "srvX", which no load ever asks for.
std::optional<std::int32_t> serverKeyIndex(std::string_view name);

} // namespace quellary
