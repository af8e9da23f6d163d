#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quellary {

// The keys of one section of a settings file, read in a single pass so that any number of
// look-ups costs no more than the file's length. Values are views into the file's bytes,
// which must outlive this object.
class ProfileSection {
public:
    // Reads the first section named sectionName (letter case and surrounding blanks ignored);
    // later sections of that name are not searched. Of a key given twice, the first counts.
    ProfileSection(std::string_view bytes, std::string_view sectionName);

    // The value of key (letter case ignored), quotes and surrounding blanks dropped.
    std::optional<std::string_view> value(std::string_view key) const;

    // Every key of the section by lower-case name.
    const std::unordered_map<std::string, std::string_view>& values() const { return m_values; }

private:
    std::unordered_map<std::string, std::string_view> m_values;
};

} // namespace quellary
