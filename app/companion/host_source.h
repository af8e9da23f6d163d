#pragma once

#include "app/companion/host_set.h"

#include <cstddef>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace quellary {

// The longest line a hosts file may hold, line end not counted: the longest host text the server
// list keeps.
inline constexpr std::size_t kLongestHostsFileLine = 2047;

// The control character a host text holds (below 0x20, or 0x7F), if any: such a text would
// forge lines of the log.
std::optional<unsigned char> controlCharacterIn(std::string_view text);

// The hosts to check, in order: first the HOST arguments, each as given (repeats included), then
// the lines of a hosts file, read only as far as hosts are asked for. A line is trimmed of blanks
// and tabs at both ends and of a CR before its LF; blank lines and lines whose first character
// is '#' are skipped, and so is a host that equals an earlier line or a HOST argument without
// regard to the case of ASCII letters. A UTF-8 byte-order mark at the very start of the file is
// dropped. A line longer than kLongestHostsFileLine, a host holding
// a control character, or a read error ends the hosts: next() gives nothing from then on and
// problem() tells why.
class HostSource {
public:
    // file may be null (no hosts file); fileName names it in problems. The file must outlive
    // the source.
    HostSource(std::vector<std::string> hostArguments, std::istream* file, std::string fileName);

    // The next host, or nothing at the end of the hosts or after a problem.
    std::optional<std::string> next();

    // Why the hosts ended early ("hosts.txt:12: line longer than 2047 characters"); empty when
    // they did not.
    const std::string& problem() const { return m_problem; }

    // How many hosts next() has given.
    std::size_t given() const { return m_given; }

private:
    std::optional<std::string> nextFileHost();
    std::optional<std::string> readFileHost();
    void failOnLine(const std::string& what);
    // Moves the file's first bytes into line while they may be a UTF-8 byte-order mark, and
    // drops them if they are one.
    static void readByteOrderMark(std::streambuf& buffer, std::string& line);

    std::vector<std::string> m_arguments;
    std::size_t m_nextArgument = 0;
    std::istream* m_file;
    std::string m_fileName;
    std::size_t m_lineNumber = 0;
    bool m_startRead = false;
    HostSet m_seen; // case-folded hosts already given
    std::string m_problem;
    std::size_t m_given = 0;
};

} // namespace quellary
