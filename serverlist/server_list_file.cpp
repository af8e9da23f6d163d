#include "serverlist/server_list_file.h"

#include "serverlist/file_bytes.h"
#include "serverlist/file_replace.h"
#include "serverlist/profile_integer.h"
#include "serverlist/path_text.h"
#include "serverlist/profile_section.h"
#include "serverlist/profile_section_editor.h"
#include "serverlist/server_key.h"
#include "serverlist/server_list.h"
#include "serverlist/settings_path.h"
#include "serverlist/settings_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

namespace quellary {

namespace {

constexpr std::string_view kSection = "Servers";
constexpr std::string_view kCountKey = "Count";
constexpr std::string_view kMissingHost = "127.0.0.1";
// The reader's buffer holds 2048 characters, one of them the terminating zero.
constexpr std::size_t kLongestHost = 2047;

// A value as the program loads it: in its code page, cut to what the reader's buffer holds.
std::string loadedHost(SettingsEncoding encoding, std::string_view value)
{
    if (encoding == SettingsEncoding::EightBit) {
        return std::string(value.substr(0, kLongestHost));
    }
    std::string host = programTextOfValue(encoding, value);
    if (host.size() > kLongestHost) {
        host.resize(kLongestHost);
    }
    return host;
}

// Host texts in key order. Keys present in the file are few, so rather than asking for every
// key up to count, walk the present ones in order: each run of missing keys between or after
// them reads "127.0.0.1" and is given once (the load drops repeats anyway), which keeps the
// work bounded by the file's length whatever count or key numbers it holds.
std::vector<std::string> hostsInKeyOrder(const ProfileSection& section, std::int32_t count,
                                         SettingsEncoding encoding)
{
    std::vector<std::pair<std::int32_t, std::string_view>> present;
    for (const auto& [name, value] : section.values()) {
        const auto index = serverKeyIndex(name);
        if (index && *index <= count) {
            present.emplace_back(*index, value);
        }
    }
    std::sort(present.begin(), present.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::string> hosts;
    std::int32_t previous = 0;
    for (const auto& [index, value] : present) {
        if (index > previous + 1) {
            hosts.emplace_back(kMissingHost);
        }
        hosts.push_back(loadedHost(encoding, value));
        previous = index;
    }
    if (count > previous) {
        hosts.emplace_back(kMissingHost);
    }
    return hosts;
}

// The file's current bytes for a save: empty for a file that does not exist yet, none when an
// existing one cannot be read (it is then not overwritten).
std::optional<std::string> currentContent(const std::filesystem::path& file, bool& exists)
{
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    exists = status.type() != std::filesystem::file_type::not_found;
    if (!exists) {
        return std::string();
    }
    return readFileBytes(file, kMaxSettingsFileBytes);
}

} // namespace

std::vector<std::string> loadServerList(const std::filesystem::path& file)
{
    try {
        auto bytes = readFileBytes(file, kMaxSettingsFileBytes);
        if (!bytes) {
            return {};
        }
        const auto text = readSettingsText(std::move(*bytes));
        if (!text) {
            return {};
        }
        const ProfileSection section(text->text, kSection);
        const std::int32_t count = readProfileInteger(section.value(kCountKey).value_or(""), 0);
        if (count <= 0) {
            return {};
        }
        return withoutRepeats(hostsInKeyOrder(section, count, text->encoding));
    } catch (const std::exception&) {
        return {}; // out of memory: the program starts with no hosts rather than not at all
    }
}

std::optional<std::string> settingsFileProblem(const std::filesystem::path& file)
{
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    switch (status.type()) {
    case std::filesystem::file_type::not_found:
        return std::nullopt;
    case std::filesystem::file_type::directory:
        return "is a folder";
    case std::filesystem::file_type::regular:
        break;
    case std::filesystem::file_type::none:
        return "cannot be read: " + error.message();
    default:
        return "is not a regular file";
    }
    FileReadFailure failure;
    auto bytes = readFileBytes(file, kMaxSettingsFileBytes, &failure);
    if (!bytes) {
        switch (failure.kind) {
        case FileReadFailure::Kind::NotRegularFile:
            return "is not a regular file";
        case FileReadFailure::Kind::TooLarge:
            return "is larger than " + std::to_string(kMaxSettingsFileBytes >> 20) + " MiB";
        case FileReadFailure::Kind::SystemError:
            return "cannot be read: " + failure.error.message();
        }
        return "cannot be read";
    }
    if (!readSettingsText(std::move(*bytes))) {
        return "is not in a text form that can be read";
    }
    return std::nullopt;
}

void saveServerList(const std::filesystem::path& file, const std::vector<std::string>& entries)
{
    const std::string failure = "Unable to write to " + pathText(file);
    try {
        if (entries.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            throw SaveFailure(failure); // Count could not be read back
        }
        createUserSettingsFolderFor(file);
        bool exists = false;
        const auto original = currentContent(file, exists);
        if (!original) {
            throw SaveFailure(failure);
        }
        // A file in a form the profile functions would misread is never written into.
        const auto text = readSettingsText(*original);
        if (!text) {
            throw SaveFailure(failure);
        }
        ProfileSectionEditor editor(text->text, kSection);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            editor.write(serverKeyName(static_cast<std::int64_t>(i) + 1),
                         valueOfProgramText(text->encoding, entries[i]));
        }
        editor.write(kCountKey, std::to_string(entries.size()));
        SettingsText updated{text->encoding, editor.result()};
        if (exists && updated.text == text->text) {
            return; // nothing to change: leave the file and its time stamp alone
        }
        if (!replaceFileContents(file, settingsFileBytes(updated), *original)) {
            throw SaveFailure(failure);
        }
    } catch (const SaveFailure&) {
        throw;
    } catch (const std::exception&) {
        throw SaveFailure(failure);
    }
}

} // namespace quellary
