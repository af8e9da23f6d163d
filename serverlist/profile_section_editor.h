#pragma once

#include "text/ascii_case_key.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quellary {

// Applies key writes to one section of a settings file's bytes the way the system's profile
// functions change the file, then gives the changed bytes. Parses the bytes once, so a save of
// many keys stays as fast as the file is long.
//
// - A key already in the section keeps its line, spelling and surrounding blanks; only its value
//   text changes. A value that reads back the same as the one there leaves the line as it is.
// - A missing key gets a new line right after the last key line of the section (so before any
//   blank lines or comments that close it), or right after the section line.
// - A missing section is added at the end of the file, after a line end if the file lacks one.
// - Added lines use the file's first line end (CR LF, LF or CR); CR LF when it has none.
// - Only the first section of that name is changed, and of a key given twice the first line.
class ProfileSectionEditor {
public:
    ProfileSectionEditor(std::string bytes, std::string_view sectionName);
    // Holds views into its own bytes, which a copy or move would leave behind.
    ProfileSectionEditor(const ProfileSectionEditor&) = delete;
    ProfileSectionEditor& operator=(const ProfileSectionEditor&) = delete;

    // Values with CR or LF are stored with blanks in their place (see storableProfileValue).
    void write(std::string_view key, std::string_view value);

    std::string result() const;

private:
    struct ExistingKey {
        std::size_t valueBegin = 0; // raw value text in m_bytes, blanks around it excluded
        std::size_t valueEnd = 0;
        std::string_view readValue;         // what a reader gets from it now, in m_bytes
        std::optional<std::string> newText; // replacement raw value, when changed
    };

    struct AddedKey {
        std::string name;
        std::string text; // encoded value
    };

    std::string addedLines(const std::string& lineEnd) const;

    std::string m_bytes;
    std::string m_sectionName;
    std::string m_lineEnd;
    bool m_sectionFound = false;
    std::size_t m_insertAt = 0;        // where added key lines go when the section exists
    bool m_insertNeedsLineEnd = false; // the line before them has no line end
    // Added key lines end as the line before them does: a lone CR before an LF would otherwise
    // merge with it into one line break and swallow an empty line.
    std::string m_insertLineEnd;
    // By name as the file spells it; the names are views into m_bytes, which never changes.
    std::unordered_map<std::string_view, ExistingKey, AsciiCaseHash, AsciiCaseEqual> m_existing;
    std::vector<AddedKey> m_added; // in the order written
    std::unordered_map<std::string, std::size_t, AsciiCaseHash, AsciiCaseEqual> m_addedIndex;
};

} // namespace quellary
