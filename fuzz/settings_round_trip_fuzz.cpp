// Saving the server list into an existing settings file, then loading it. The input is the
// file as it was, then the entries, separated by zero bytes (an empty file part: no file).
// Properties:
// - the save succeeds, and a load gives the entries back in order, each with CR and LF as blanks
//   and cut to 2047 characters, each dropped when an earlier one equals it without regard to
//   case;
// - every line of the old file that the save does not own (see settings_lines.h) is still
//   there, unchanged and in order, and the byte order mark stays;
// - saving the same list again changes no byte, and no stray file is left in the folder.
// An old file that starts with a UTF-16 byte order mark (unit tests cover those in detail) only
// has to keep to: the save fails and leaves the file as it was, or saving again changes nothing.
#include "fuzz/fuzz_check.h"
#include "fuzz/settings_lines.h"
#include "serverlist/server_list.h"
#include "serverlist/server_list_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

using quellary::fuzz::require;

constexpr std::size_t kLongestLoadedHost = 2047;

// One folder for the whole fuzzing process, in memory when the system offers it, since every
// save flushes to disk.
class FuzzFolder {
public:
    FuzzFolder()
    {
        const std::filesystem::path memory = "/dev/shm";
        std::error_code error;
        const auto base =
            std::filesystem::is_directory(memory, error) ? memory : std::filesystem::temp_directory_path();
        m_path = base / ("quellary-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_path);
    }

    ~FuzzFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& path() const { return m_path; }

    void empty() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            std::filesystem::remove_all(entry.path());
    }

    std::size_t fileCount() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(m_path),
                                                      std::filesystem::directory_iterator()));
    }

private:
    std::filesystem::path m_path;
};

std::vector<std::string> piecesBetweenZeros(std::string_view input)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t zero = input.find('\0', start);
        pieces.emplace_back(input.substr(start, zero == std::string_view::npos ? zero : zero - start));
        if (zero == std::string_view::npos)
            return pieces;
        start = zero + 1;
    }
}

std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a load gives back for an entry that was saved.
std::string asLoaded(std::string entry)
{
    for (char& c : entry) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    if (entry.size() > kLongestLoadedHost)
        entry.resize(kLongestLoadedHost);
    return entry;
}

std::vector<std::string> withoutRepeats(const std::vector<std::string>& list)
{
    std::vector<std::string> unique;
    for (const std::string& entry : list)
        quellary::appendUnique(unique, entry);
    return unique;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzFolder folder;
    folder.empty();
    const std::filesystem::path file = folder.path() / "quellary.ini";

    std::vector<std::string> pieces =
        piecesBetweenZeros(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string oldBytes = pieces.front();
    const std::vector<std::string> entries(pieces.begin() + 1, pieces.end());
    if (!oldBytes.empty()) {
        std::ofstream(file, std::ios::binary) << oldBytes;
    }

    if (oldBytes.starts_with("\xFF\xFE") || oldBytes.starts_with("\xFE\xFF")) {
        try {
            quellary::saveServerList(file, entries);
        } catch (const quellary::SaveFailure&) {
            require(fileBytes(file) == oldBytes, "a refused save leaves the file as it was");
            require(folder.fileCount() == 1, "no stray file is left beside the settings file");
            return 0;
        }
        const std::string saved = fileBytes(file);
        quellary::saveServerList(file, entries);
        require(fileBytes(file) == saved, "saving the same list again changes nothing");
        return 0;
    }

    try {
        quellary::saveServerList(file, entries);
    } catch (const quellary::SaveFailure&) {
        require(false, "a save into a writable folder succeeds");
    }
    const std::string newBytes = fileBytes(file);

    std::vector<std::string> expected;
    for (const std::string& entry : entries)
        expected.push_back(asLoaded(entry));
    const std::vector<std::string> loaded = quellary::loadServerList(file);
    require(loaded == withoutRepeats(expected), "the load gives every entry in order, without repeats");

    const auto before = quellary::fuzz::splitSettingsLines(oldBytes, entries.size(), false);
    const auto after =
        quellary::fuzz::splitSettingsLines(newBytes, entries.size(), !before.hasServersSection);
    require(after.byteOrderMark == before.byteOrderMark, "the byte order mark stays");
    require(after.notOwned == before.notOwned, "lines the save does not own stay as they were");

    quellary::saveServerList(file, entries);
    require(fileBytes(file) == newBytes, "saving the same list again changes nothing");
    require(folder.fileCount() == 1, "no stray file is left beside the settings file");
    return 0;
}
