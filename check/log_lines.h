#pragma once

#include <string>
#include <vector>

namespace quellary {

// The log lines that appending text makes: one per piece between CR LF pairs; an empty text
// makes one empty line.
std::vector<std::string> logLinesOf(const std::string& text);

} // namespace quellary
