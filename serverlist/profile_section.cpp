/*
 * Reads one section into a table of views, one line at a time. It picks the first matching section
 * and the first of repeated keys, just as ProfileSectionEditor does, so a write changes the line
 * that a read takes its value from.
 */
#include "serverlist/profile_section.h"

#include "serverlist/profile_line.h"
#include "serverlist/profile_value.h"

namespace quellary {

ProfileSection::ProfileSection(std::string_view bytes, std::string_view sectionName)
{
    m_values.reserve(lineCountHint(bytes));
    bool inside = false;
    ProfileLineReader reader(bytes);
    ProfileLine line;
    while (reader.next(line)) {
        const ProfileLineParts parts = parseProfileLine(bytes.substr(line.begin, line.end - line.begin));
        if (parts.kind == ProfileLineKind::Section) {
            if (inside) {
                return; // only the first section of that name is searched
            }
            inside = equalsIgnoringCase(parts.name, sectionName);
        } else if (inside && parts.kind == ProfileLineKind::Key) {
            // try_emplace leaves an existing entry alone, which is what makes the first of two
            // equal keys count.
            m_values.try_emplace(parts.name, decodeProfileValue(parts.rawValue));
        }
    }
}

std::optional<std::string_view> ProfileSection::value(std::string_view key) const
{
    const auto found = m_values.find(key);
    if (found == m_values.end()) {
        // A missing key gives none, whereas a key with nothing after "=" gives an empty view.
        return std::nullopt;
    }
    return found->second;
}

} // namespace quellary
