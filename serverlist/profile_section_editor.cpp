/*
 * Records where each value of a section lies, collects writes, and splices them into a copy of the
 * original bytes. The constructor fixes all offsets, write only notes new texts, and result builds
 * the output without altering any state. Because m_bytes stays as it was read, the offsets and
 * views remain valid throughout, and result can be called between writes.
 */
#include "serverlist/profile_section_editor.h"

#include "serverlist/profile_line.h"
#include "serverlist/profile_value.h"
#include "text/letter_case.h"

#include <algorithm>

namespace quellary {

namespace {

std::string firstLineEnd(std::string_view bytes)
{
    const std::size_t at = bytes.find_first_of("\r\n");
    if (at == std::string_view::npos) {
        return "\r\n";
    }
    if (bytes[at] == '\n') {
        return "\n";
    }
    // A CR counts as a lone line end unless an LF comes directly after it.
    return (at + 1 < bytes.size() && bytes[at + 1] == '\n') ? "\r\n" : "\r";
}

bool endsInLineBreak(std::string_view bytes)
{
    return !bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n');
}

} // namespace

ProfileSectionEditor::ProfileSectionEditor(std::string bytes, std::string_view sectionName)
    : m_bytes(std::move(bytes))
    , m_sectionName(sectionName)
    , m_lineEnd(firstLineEnd(m_bytes))
{
    // The view is taken from the member, since the parameter has been moved from by now.
    const std::string_view all = m_bytes;
    m_existing.reserve(lineCountHint(all));
    bool inside = false;
    ProfileLineReader reader(all);
    ProfileLine line;
    while (reader.next(line)) {
        const std::string_view text = all.substr(line.begin, line.end - line.begin);
        const ProfileLineParts parts = parseProfileLine(text);
        if (parts.kind == ProfileLineKind::Section) {
            if (inside) {
                break; // later sections of the same name are never changed
            }
            inside = equalsIgnoringCase(parts.name, sectionName);
            if (!inside) {
                continue;
            }
            m_sectionFound = true;
        } else if (!inside || parts.kind != ProfileLineKind::Key) {
            continue;
        } else {
            ExistingKey key;
            // The raw value is a view into text, so the pointer difference is its offset in the
            // line. For "port = 80" starting at byte 20, the value spans 27 to 29.
            key.valueBegin = line.begin + static_cast<std::size_t>(parts.rawValue.data() - text.data());
            key.valueEnd = key.valueBegin + parts.rawValue.size();
            if (parts.rawValue.empty()) {
                // An empty value goes right after "=", not after trailing blanks.
                key.valueBegin = key.valueEnd = line.begin + text.find('=') + 1;
            }
            key.readValue = decodeProfileValue(parts.rawValue);
            // A repeated key is not entered again, yet its line still moves the insertion point
            // below.
            m_existing.try_emplace(parts.name, std::move(key));
        }
        // The section line, then each key line, is the place new keys follow.
        m_insertAt = line.next;
        // The two offsets are equal only for a last line that has no line end.
        m_insertNeedsLineEnd = line.next == line.end;
        m_insertLineEnd =
            m_insertNeedsLineEnd ? m_lineEnd : std::string(all.substr(line.end, line.next - line.end));
    }
}

void ProfileSectionEditor::write(std::string_view key, std::string_view value)
{
    const std::string storable = storableProfileValue(value);

    if (const auto found = m_existing.find(key); found != m_existing.end()) {
        ExistingKey& existing = found->second;
        if (storable == existing.readValue) {
            // Writing back the value the file already holds also cancels a change made by an
            // earlier write.
            existing.newText.reset();
        } else {
            existing.newText = encodeProfileValue(storable);
        }
        return;
    }
    // A key written twice keeps its first position and spelling; only its text is replaced.
    if (const auto found = m_addedIndex.find(key); found != m_addedIndex.end()) {
        m_added[found->second].text = encodeProfileValue(storable);
        return;
    }
    // The index is taken before push_back, when the size equals the position the new entry will
    // get.
    m_addedIndex.emplace(key, m_added.size());
    m_added.push_back({std::string(key), encodeProfileValue(storable)});
}

std::string ProfileSectionEditor::addedLines(const std::string& lineEnd) const
{
    std::string lines;
    for (const AddedKey& key : m_added) {
        lines += key.name;
        lines += '=';
        lines += key.text;
        lines += lineEnd;
    }
    return lines;
}

std::string ProfileSectionEditor::result() const
{
    if (!m_sectionFound) {
        // Without the section there are no existing keys either, so added keys are the only
        // possible change.
        if (m_added.empty()) {
            return m_bytes;
        }
        std::string out = m_bytes;
        // A file that is empty or holds just a byte order mark has no line to finish, so the
        // section line follows directly.
        if (m_bytes.size() > textStart(m_bytes) && !endsInLineBreak(m_bytes)) {
            out += m_lineEnd;
        }
        out += '[';
        out += m_sectionName;
        out += ']';
        out += m_lineEnd;
        out += addedLines(m_lineEnd);
        return out;
    }

    std::vector<const ExistingKey*> changed;
    for (const auto& [name, key] : m_existing) {
        if (key.newText) {
            changed.push_back(&key);
        }
    }
    if (changed.empty() && m_added.empty()) {
        return m_bytes;
    }
    // The hash table yields keys in no particular order, but the copying below moves forward only
    // and needs ascending offsets.
    std::sort(changed.begin(), changed.end(),
              [](const ExistingKey* a, const ExistingKey* b) { return a->valueBegin < b->valueBegin; });

    std::string block;
    if (!m_added.empty()) {
        // An unfinished last line is closed first; otherwise the first added key would run on into
        // its value.
        block = (m_insertNeedsLineEnd ? m_lineEnd : std::string()) + addedLines(m_insertLineEnd);
    }

    // Changed values all lie before the insertion point: it follows the section's last key line.
    std::string out;
    out.reserve(m_bytes.size() + block.size());
    std::size_t copied = 0;
    // Offsets refer to the original bytes, so each pass copies the untouched stretch before a
    // value, adds the new text and skips the old one. For "[s]\na=1\n" with a set to 22 and b=3
    // added, bytes 0 to 5 are copied, "22" replaces byte 6, byte 7 follows, and "b=3\n" goes in at
    // 8.
    for (const ExistingKey* key : changed) {
        out.append(m_bytes, copied, key->valueBegin - copied);
        out += *key->newText;
        copied = key->valueEnd;
    }
    out.append(m_bytes, copied, m_insertAt - copied);
    out += block;
    out.append(m_bytes, m_insertAt, std::string::npos);
    return out;
}

} // namespace quellary
