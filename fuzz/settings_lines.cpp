/*
 * Sorts the lines of a settings text into those a save may rewrite, which are dropped, and the
 * rest, which are returned in order. One forward pass tracks whether the first "servers" section
 * is still ahead, open or over, and looks up keys only while it is open. The results are views
 * into the caller's bytes, so those bytes must outlive them.
 */
#include "fuzz/settings_lines.h"

#include <optional>
#include <string>

namespace quellary::fuzz {
namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// A saved key's place among the save's keys: 0 for "count", N for "srv" and a number N from 1 to
// entryCount written without leading zeros; none for any other name.
std::optional<std::size_t> savedKeyPlace(const std::string& name, std::size_t entryCount)
{
    if (name == "count")
        return 0;
    // The length test comes first so that name[3] exists, and it caps the number at ten digits,
    // short of overflowing 64 bits. Refusing a leading zero rules out "srv0" and "srv01", so 0
    // stays reserved for "count".
    if (name.size() < 4 || name.size() > 13 || !name.starts_with("srv") || name[3] == '0')
        return std::nullopt;
    std::size_t number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return std::nullopt;
        number = number * 10 + static_cast<std::size_t>(name[i] - '0');
    }
    if (number > entryCount)
        return std::nullopt;
    return number;
}

std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.push_back(text.substr(start, end - start));
        // CR LF is one line end; taken singly it would yield an extra empty line. A final line end
        // adds no empty last line: "a\r\n" gives just "a".
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            start = end + 2;
        else
            start = end + 1;
    }
    return lines;
}

} // namespace

SettingsLines splitSettingsLines(std::string_view bytes, std::size_t entryCount, bool ownsSectionLine)
{
    SettingsLines result;
    // The mark must go before the lines are read, or a "[" right behind it would not be first in
    // its line.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        result.byteOrderMark = bytes.substr(0, 3);
        bytes.remove_prefix(3);
    }
    enum class Place { BeforeServers, InServers, AfterServers } place = Place::BeforeServers;
    std::vector<bool> seenKeys(entryCount + 1); // by place, as savedKeyPlace gives it
    for (const std::string_view line : linesOf(bytes)) {
        const std::string_view content = trimmed(line);
        if (content.starts_with("[")) {
            const std::string_view inside = content.substr(1);
            // Without a "]" the find gives npos and the whole rest is the name, so "[Servers"
            // counts too.
            const std::string name = lowered(trimmed(inside.substr(0, inside.find(']'))));
            // Any section line ends the open section, even a second "[Servers]", and nothing
            // reopens it.
            if (place == Place::InServers) {
                place = Place::AfterServers;
            } else if (place == Place::BeforeServers && name == "servers") {
                place = Place::InServers;
                result.hasServersSection = true;
                if (ownsSectionLine)
                    continue;
            }
            result.notOwned.push_back(line);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (place == Place::InServers && !content.starts_with(";") && equals != std::string_view::npos) {
            const auto key = savedKeyPlace(lowered(trimmed(line.substr(0, equals))), entryCount);
            // A repeated key, or srv3 when entryCount is 2, falls through to the lines not owned.
            if (key && !seenKeys[*key]) {
                seenKeys[*key] = true;
                continue;
            }
        }
        result.notOwned.push_back(line);
    }
    return result;
}

} // namespace quellary::fuzz
