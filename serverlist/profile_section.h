#pragma once

#include "text/ascii_case_key.h"

#include <optional>
#include <string_view>
#include <unordered_map>

namespace quellary {

// The keys of one section of a settings file, read in a single pass so that any number of
// look-ups costs no more than the file's length. Names and values are views into the file's
// bytes, which must outlive this object.
class ProfileSection {
public:
    using Values = std::unordered_map<std::string_view, std::string_view, AsciiCaseHash, AsciiCaseEqual>;

    // Reads the first section named sectionName (letter case and surrounding blanks ignored);
    // later sections of that name are not searched. Of a key given twice, the first counts.
    ProfileSection(std::string_view bytes, std::string_view sectionName);

    // The value of key (letter case ignored), quotes and surrounding blanks dropped.
    std::optional<std::string_view> value(std::string_view key) const;

    // Every key of the section, by its name as the file spells it.
    const Values& values() const { return m_values; }

private:
    Values m_values;
};

} // namespace quellary
