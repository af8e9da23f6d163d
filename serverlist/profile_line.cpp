/*
 * Splits a settings file into lines and classifies each one, without copying any text.
 * ProfileLineReader yields offsets into the bytes; the caller cuts out that line and gives it to
 * parseProfileLine, whose results are views into it. The bytes must therefore outlive both the
 * reader and the parsed parts.
 */
#include "serverlist/profile_line.h"

#include "text/blanks.h"

#include <algorithm>
#include <cstring>

namespace quellary {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

std::size_t textStart(std::string_view bytes)
{
    return bytes.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

// Both searches start at m_position, so that member has to be declared, and thus initialised,
// before m_nextCr and m_nextLf.
ProfileLineReader::ProfileLineReader(std::string_view bytes)
    : m_bytes(bytes)
    , m_position(textStart(bytes))
    , m_nextCr(find('\r'))
    , m_nextLf(find('\n'))
{
}

std::size_t ProfileLineReader::find(char c) const
{
    if (m_position >= m_bytes.size()) {
        return std::string_view::npos; // memchr must not see an empty view's null pointer
    }
    const void* found = std::memchr(m_bytes.data() + m_position, c, m_bytes.size() - m_position);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - m_bytes.data())
                 : std::string_view::npos;
}

std::size_t ProfileLineReader::nextLineEnd()
{
    // Each byte is searched once per kind of line end, by memchr.
    if (m_nextCr != std::string_view::npos && m_nextCr < m_position) {
        m_nextCr = find('\r');
    }
    if (m_nextLf != std::string_view::npos && m_nextLf < m_position) {
        m_nextLf = find('\n');
    }
    // npos is the largest size_t, so min picks the line end that exists, and gives npos only when
    // neither does.
    return std::min(m_nextCr, m_nextLf);
}

bool ProfileLineReader::next(ProfileLine& line)
{
    // A line break at the very end of the file yields no extra empty line.
    if (m_position >= m_bytes.size()) {
        return false;
    }
    line.begin = m_position;
    const std::size_t lineEnd = nextLineEnd();
    if (lineEnd == std::string_view::npos) {
        line.end = m_bytes.size();
        line.next = m_bytes.size();
    } else {
        line.end = lineEnd;
        // In "a\r\nb" the line ends at 1 and the next begins at 3. Taking the CR alone would
        // produce an empty line between the two.
        const bool crLf =
            m_bytes[lineEnd] == '\r' && lineEnd + 1 < m_bytes.size() && m_bytes[lineEnd + 1] == '\n';
        line.next = lineEnd + (crLf ? 2 : 1);
    }
    m_position = line.next;
    return true;
}

ProfileLineParts parseProfileLine(std::string_view text)
{
    ProfileLineParts parts;
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return parts;
    }
    // Tested before "=", so "[a=b]" is a section and not a key; likewise ";a=b" below stays a
    // comment.
    if (text[first] == '[') {
        // A missing "]" still makes a section; its name then runs to the end of the line.
        const std::string_view inside = text.substr(first + 1);
        parts.kind = ProfileLineKind::Section;
        parts.name = trimBlanks(inside.substr(0, inside.find(']')));
        return parts;
    }
    if (text[first] == ';') {
        return parts;
    }
    // Only the first "=" separates: "a=b=c" has the name "a" and the raw value "b=c".
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return parts;
    }
    parts.kind = ProfileLineKind::Key;
    parts.name = trimBlanks(text.substr(0, equals));
    parts.rawValue = trimBlanks(text.substr(equals + 1));
    return parts;
}

std::size_t lineCountHint(std::string_view bytes)
{
    constexpr std::size_t kLargestHint = std::size_t{1} << 20; // a file of empty lines gains nothing
    // Counts line feeds plus one, so "a\nb\n" gives 3 and a file with lone CRs gives 1. It serves
    // only as a size to reserve.
    std::size_t lines = 1;
    for (std::size_t at = 0; at < bytes.size() && lines < kLargestHint; ++lines) {
        const void* lineFeed = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        if (!lineFeed) {
            break;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes.data()) + 1;
    }
    return lines;
}

} // namespace quellary
