#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quellary {

// Finds what the command-line parser would misread: a long option given an empty value
// ("--format="), or an option of listOptions whose comma-separated value holds an empty item
// ("--allow=,", "--allow a,,b"). The parser would take the next argument as the value and
// blame it instead. Reads arguments (without the program name) up to a "--"; returns one line
// naming the option and the empty value or item, or nothing when there is none.
std::optional<std::string> emptyOptionValueProblem(std::span<const std::string> arguments,
                                                   std::span<const std::string_view> listOptions);

} // namespace quellary
