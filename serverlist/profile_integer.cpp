/*
 * Rewrites "0x1F" to "$1F" before parsing, while a bare "0x" or a signed "-0x1F" reaches the
 * parser unchanged.
 */
#include "serverlist/profile_integer.h"

#include "text/integer_text.h"

#include <string>

namespace quellary {

std::int32_t readProfileInteger(std::string_view value, std::int32_t fallback)
{
    std::string text(value);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.replace(0, 2, "$");
    }
    return readIntegerText(text).value_or(fallback);
}

} // namespace quellary
