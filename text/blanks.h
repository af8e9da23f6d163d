#pragma once

#include <string_view>

namespace quellary {

// text without the spaces and tabs at both ends.
std::string_view trimBlanks(std::string_view text);

} // namespace quellary
