/*
 * Scans the arguments from left to right and returns a message for the first empty value or empty
 * list item it meets. Each long option is split at its first '='. List options then have their
 * value, attached or in the next argument, checked item by item, while other options are checked
 * only for a bare trailing '='.
 */
#include "text/empty_option_value.h"

#include <algorithm>

namespace quellary {
namespace {

bool hasEmptyItem(std::string_view list)
{
    // An empty list counts as one empty item; testing it first also keeps front() and back() off
    // empty text.
    if (list.empty() || list.front() == ',' || list.back() == ',')
        return true;
    return list.find(",,") != std::string_view::npos;
}

} // namespace

std::optional<std::string> emptyOptionValueProblem(std::span<const std::string> arguments,
                                                   std::span<const std::string_view> listOptions)
{
    const auto isListOption = [&](std::string_view name) {
        return std::ranges::find(listOptions, name) != listOptions.end();
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--")
            break;
        if (!argument.starts_with("--"))
            continue;
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        if (equals != std::string_view::npos && equals + 1 == argument.size())
            return std::string(name) + " has an empty value: write " + std::string(name) + "=VALUE or " +
                std::string(name) + " VALUE";
        if (!isListOption(name))
            continue;
        const bool valueFollows = equals == std::string_view::npos;
        if (valueFollows && i + 1 >= arguments.size())
            continue; // the parser says the value is missing
        const std::string_view value =
            valueFollows ? std::string_view(arguments[i + 1]) : argument.substr(equals + 1);
        if (hasEmptyItem(value))
            return std::string(name) + ": an empty item in the comma-separated list \"" + std::string(value) +
                "\": give one item between each two commas";
        // Steps over the value just checked, so that one beginning with "--" is not read as an
        // option itself.
        if (valueFollows)
            ++i;
    }
    return std::nullopt;
}

} // namespace quellary
