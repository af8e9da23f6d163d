#pragma once

#include <cstddef>
#include <string_view>

namespace quellary {

// One line of a settings file as offsets into the file's bytes.
struct ProfileLine {
    std::size_t begin = 0; // first byte of the line
    std::size_t end = 0;   // just past the line's text, before its line end
    std::size_t next = 0;  // first byte after the line end
};

// Walks the lines of a settings file one at a time, so a large file needs no line table.
// Lines end in CR LF, LF or a lone CR; a UTF-8 byte order mark at the start is not part of
// the first line; the last line may lack its line end.
class ProfileLineReader {
public:
    explicit ProfileLineReader(std::string_view bytes);

    // Gives the next line; false when there is none left.
    bool next(ProfileLine& line);

private:
    std::size_t find(char c) const; // from m_position
    std::size_t nextLineEnd();

    std::string_view m_bytes;
    std::size_t m_position = 0;
    // The next CR and LF (npos: none left), searched again only once passed. Searching for both
    // at once would test every byte against each.
    std::size_t m_nextCr;
    std::size_t m_nextLf;
};

// Where the text after a UTF-8 byte order mark starts (0 without one).
std::size_t textStart(std::string_view bytes);

enum class ProfileLineKind {
    Other,   // blank, comment, or text without "="
    Section, // "[name]"
    Key,     // "name=value"
};

// What a line means: for a section its name, for a key its name and raw value (blanks and tabs
// around both dropped, quotes still on). Both are views into the line's text.
// Roughly how many lines bytes hold (at most about a million), to size a key table once: growing
// it line by line would rehash it again and again on a large file.
std::size_t lineCountHint(std::string_view bytes);

struct ProfileLineParts {
    ProfileLineKind kind = ProfileLineKind::Other;
    std::string_view name;
    std::string_view rawValue;
};

ProfileLineParts parseProfileLine(std::string_view text);

} // namespace quellary
