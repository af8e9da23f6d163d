// The section reader and editor behind a save, in memory, so a run reaches many more inputs than
// settings_round_trip, which saves through real files. The input is the settings text, then the
// entries, separated by zero bytes; the entries are written as a save writes them (srv1..srvN,
// then Count). Properties, for any 8-bit settings text:
// - every key written reads back: each srvI gives its entry as stored (CR and LF as blanks), and
//   Count gives N;
// - every line the writes do not own (see settings_lines.h) is still there, unchanged and in
//   order, and the byte order mark stays;
// - every other key of the section keeps its value;
// - writing the same entries again changes no byte.
#include "fuzz/fuzz_check.h"
#include "fuzz/settings_lines.h"
#include "serverlist/profile_section.h"
#include "serverlist/profile_section_editor.h"
#include "serverlist/profile_value.h" // storableProfileValue
#include "serverlist/server_key.h"
#include "serverlist/settings_text.h"
#include "text/letter_case.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quellary::fuzz::require;

constexpr std::string_view kSection = "Servers";

std::vector<std::string_view> piecesBetweenZeros(std::string_view input)
{
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t zero = input.find('\0');
        pieces.push_back(input.substr(0, zero));
        if (zero == std::string_view::npos)
            return pieces;
        input.remove_prefix(zero + 1);
    }
}

// A save's keys, srv1..srvN, then Count with the number of entries, as written.
struct SavedKeys {
    std::vector<std::string> servers;
    std::string count;
};

SavedKeys savedKeys(std::size_t entryCount)
{
    SavedKeys keys;
    keys.servers.reserve(entryCount);
    for (std::size_t i = 1; i <= entryCount; ++i)
        keys.servers.push_back(quellary::serverKeyName(static_cast<std::int64_t>(i)));
    keys.count = std::to_string(entryCount);
    return keys;
}

std::string writtenText(const std::string& text, const SavedKeys& keys, const std::vector<std::string_view>& entries)
{
    quellary::ProfileSectionEditor editor(text, kSection);
    for (std::size_t i = 0; i < entries.size(); ++i)
        editor.write(keys.servers[i], entries[i]);
    editor.write("Count", keys.count);
    return editor.result();
}

// Whether a save of entryCount entries writes the key of this name (any letter case).
bool isWrittenKey(std::string_view name, std::size_t entryCount)
{
    if (quellary::equalsIgnoringCase(name, "count"))
        return true;
    const auto index = quellary::serverKeyIndex(name);
    return index && static_cast<std::size_t>(*index) <= entryCount &&
           quellary::equalsIgnoringCase(quellary::serverKeyName(*index), name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string_view> pieces =
        piecesBetweenZeros(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto text = quellary::readSettingsText(std::string(pieces.front()));
    if (!text || text->encoding != quellary::SettingsEncoding::EightBit)
        return 0; // UTF-16 files are settings_round_trip's and the unit tests' part
    const std::vector<std::string_view> entries(pieces.begin() + 1, pieces.end());

    const SavedKeys keys = savedKeys(entries.size());
    const std::string written = writtenText(text->text, keys, entries);

    const quellary::ProfileSection after(written, kSection);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto value = after.value(keys.servers[i]);
        require(value && *value == quellary::storableProfileValue(entries[i]),
                "every entry written reads back");
    }
    const auto count = after.value("Count");
    require(count && *count == keys.count, "Count reads back");

    const quellary::ProfileSection before(text->text, kSection);
    for (const auto& [name, value] : before.values()) {
        if (isWrittenKey(name, entries.size()))
            continue;
        const auto kept = after.value(name);
        require(kept && *kept == value, "a key that was not written keeps its value");
    }

    const auto linesBefore = quellary::fuzz::splitSettingsLines(text->text, entries.size(), false);
    const auto linesAfter =
        quellary::fuzz::splitSettingsLines(written, entries.size(), !linesBefore.hasServersSection);
    require(linesAfter.byteOrderMark == linesBefore.byteOrderMark, "the byte order mark stays");
    require(linesAfter.notOwned == linesBefore.notOwned, "lines the writes do not own stay as they were");

    require(writtenText(written, keys, entries) == written, "writing the same entries again changes nothing");
    return 0;
}
