#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quellary::status {

// A name as it appears in addresses: lower-cased, each run of characters other than a-z and 0-9
// made one "-", trimmed of "-". A name with nothing left gives "server".
std::string slugOf(std::string_view name);

// The slugs of names in order, each unique: a repeat of an earlier slug gets "-2", "-3"...
// (skipping any that another name already gives).
std::vector<std::string> uniqueSlugs(const std::vector<std::string>& names);

} // namespace quellary::status
