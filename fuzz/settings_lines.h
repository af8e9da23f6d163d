#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quellary::fuzz {

// A settings file cut into the lines that a save may change and the ones it must leave alone,
// by its own plain reading of the file format (not the program's parser): lines end in CR LF,
// LF or CR; a section line starts with "[" after blanks; a key line has "=" and does not start
// with ";"; names match without regard to letter case, blanks and tabs around them ignored.
struct SettingsLines {
    std::string_view byteOrderMark; // "\xEF\xBB\xBF" or empty
    bool hasServersSection = false;
    std::vector<std::string_view> notOwned; // line texts without their line ends, in order
};

// The lines of bytes that a save of entryCount entries does not own. It owns, in the first
// section named "Servers", the first line of each key srv1..srv<entryCount> and of "Count";
// with ownsSectionLine also that section's own line (a save adds it to a file without one).
SettingsLines splitSettingsLines(std::string_view bytes, std::size_t entryCount, bool ownsSectionLine);

} // namespace quellary::fuzz
