/*
 * Makes the names of temporary files and recognises them again. Both functions take the start from
 * namePrefix, but each spells out the digits and the ending itself, so a change to either must be
 * made in both.
 */
#include "serverlist/temp_name.h"

#include <cstdio>

namespace quellary {

namespace {

constexpr std::size_t kNumberDigits = 8;

std::filesystem::path namePrefix(const std::filesystem::path& target)
{
    std::filesystem::path prefix = ".";
    prefix += target.filename();
    prefix += ".";
    return prefix;
}

} // namespace

std::filesystem::path tempFileBeside(const std::filesystem::path& target, std::uint32_t number)
{
    // Eight digits, the four characters of ".tmp" and the terminating zero make 13.
    char suffix[kNumberDigits + 5];
    std::snprintf(suffix, sizeof suffix, "%08x.tmp", static_cast<unsigned>(number));
    std::filesystem::path name = namePrefix(target);
    name += suffix;
    return target.parent_path() / name;
}

bool isTempNameOf(const std::filesystem::path& name, const std::filesystem::path& target)
{
    using Text = std::filesystem::path::string_type;
    const Text& text = name.native();
    const Text prefix = namePrefix(target).native();
    const Text suffix = std::filesystem::path(".tmp").native();
    // With the exact length settled first, prefix, digits and suffix cannot overlap, and the loop
    // below stays inside text.
    if (text.size() != prefix.size() + kNumberDigits + suffix.size() || !text.starts_with(prefix) ||
        !text.ends_with(suffix)) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < prefix.size() + kNumberDigits; ++i) {
        const auto c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace quellary
