#pragma once

#include <string>
#include <vector>

namespace quellary {

// Appends text at the end of list unless an entry already equals it without regard to case.
// Returns whether it was appended.
bool appendUnique(std::vector<std::string>& list, const std::string& text);

// The entries of list in order, each dropped when an earlier one equals it without regard to
// case. Linear in the list's length, so a long hand-edited file still loads at once.
std::vector<std::string> withoutRepeats(std::vector<std::string> list);

} // namespace quellary
