/*
 * Cuts a text at its CR LF pairs; the text after the last pair becomes a line even when empty:
 * "a\r\n" gives "a" and "".
 */
#include "check/log_lines.h"

namespace quellary {

std::vector<std::string> logLinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lineBreak = text.find("\r\n", start);
        if (lineBreak == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, lineBreak - start));
        start = lineBreak + 2;
    }
}

} // namespace quellary
