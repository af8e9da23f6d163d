/*
 * Hands out hosts one at a time: first the HOST arguments, then those of a file, read line by line
 * on demand. next calls nextFileHost, which turns a read exception into m_problem, and
 * readFileHost finds the next usable line. m_seen holds case-folded texts, by which file hosts
 * already given are skipped. Once m_problem is set no more hosts come, so a caller must look at it
 * after the last one to tell a failure from the end.
 */
#include "app/companion/host_source.h"

#include "text/blanks.h"

#include <cstdio>
#include <ios>
#include <streambuf>

namespace quellary {
namespace {

// The server list compares hosts ignoring the case of ASCII letters only.
std::string caseFolded(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

std::string hexByte(unsigned char byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

} // namespace

// Returns the first byte below 0x20 or equal to 0x7F. Without the cast, bytes from 0x80 on, as in
// UTF-8 text, would be negative where char is signed and count as control characters.
std::optional<unsigned char> controlCharacterIn(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return byte;
    }
    return std::nullopt;
}

HostSource::HostSource(std::vector<std::string> hostArguments, std::istream* file, std::string fileName)
    : m_arguments(std::move(hostArguments))
    , m_file(file)
    , m_fileName(std::move(fileName))
{
    if (m_file) {
        // The keys are taken here because next moves the arguments away. Only file lines are
        // compared with them: a host repeated among the arguments is handed out twice.
        for (const std::string& host : m_arguments)
            m_seen.insert(caseFolded(host));
    }
}

std::optional<std::string> HostSource::next()
{
    if (!m_problem.empty())
        return std::nullopt;
    std::optional<std::string> host;
    if (m_nextArgument < m_arguments.size())
        host = std::move(m_arguments[m_nextArgument++]);
    else if (m_file)
        host = nextFileHost();
    if (host)
        ++m_given;
    return host;
}

std::optional<std::string> HostSource::nextFileHost()
{
    try {
        return readFileHost();
    } catch (const std::ios_base::failure& error) {
        m_problem = "cannot read " + m_fileName + ": " + error.code().message();
    } catch (const std::exception& error) {
        m_problem = "cannot read " + m_fileName + ": " + error.what();
    }
    return std::nullopt;
}

std::optional<std::string> HostSource::readFileHost()
{
    // Reads the buffer itself: the istream functions would turn its exceptions into badbit, and a
    // read error could pass for the end.
    std::streambuf* buffer = m_file->rdbuf();
    std::string line;
    bool firstLine = !m_startRead;
    m_startRead = true;
    while (true) {
        line.clear();
        if (firstLine) {
            firstLine = false;
            readByteOrderMark(*buffer, line);
        }
        int c = std::char_traits<char>::eof();
        bool tooLong = false;
        while ((c = buffer->sbumpc()) != std::char_traits<char>::eof() && c != '\n') {
            // One character more than allowed may still be the CR of a CR LF.
            if (line.size() > kLongestHostsFileLine) {
                tooLong = true;
                break;
            }
            line += static_cast<char>(c);
        }
        const bool atEnd = c == std::char_traits<char>::eof();
        // A last line without a line feed still counts; only an empty one is the end.
        if (atEnd && line.empty() && !tooLong)
            return std::nullopt;
        // Blank and comment lines count too, so that a message gives the line's place in the file.
        ++m_lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (tooLong || line.size() > kLongestHostsFileLine) {
            failOnLine("line longer than " + std::to_string(kLongestHostsFileLine) + " characters");
            return std::nullopt;
        }
        const std::string_view host = trimBlanks(line);
        if (host.empty() || host.front() == '#')
            continue;
        if (const auto control = controlCharacterIn(host)) {
            failOnLine("host holds a control character (" + hexByte(*control) + ")");
            return std::nullopt;
        }
        // The folded text is only the key, and the host keeps its spelling. For a repeated host
        // the loop goes on to the next line.
        if (m_seen.insert(caseFolded(host)))
            return std::string(host);
    }
}

void HostSource::readByteOrderMark(std::streambuf& buffer, std::string& line)
{
    // Editors on Windows start a UTF-8 file with a byte-order mark: no part of the first host.
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Looks at each byte before taking it, so a byte that does not fit stays in the buffer; a
    // partial mark stays in line as its beginning.
    while (line.size() < kByteOrderMark.size() &&
           buffer.sgetc() == std::char_traits<char>::to_int_type(kByteOrderMark[line.size()]))
        line += static_cast<char>(buffer.sbumpc());
    if (line == kByteOrderMark)
        line.clear();
}

void HostSource::failOnLine(const std::string& what)
{
    // Gives a message such as "hosts.txt:3: ..." and, by filling m_problem, makes next return no
    // more hosts.
    m_problem = m_fileName + ":" + std::to_string(m_lineNumber) + ": " + what;
}

} // namespace quellary
