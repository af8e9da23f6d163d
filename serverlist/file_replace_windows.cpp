#include "serverlist/file_replace.h"

#include "serverlist/replace_failure.h"
#include "serverlist/temp_name.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include <windows.h>

namespace quellary {

namespace {

constexpr int kTempNameAttempts = 100;
constexpr DWORD kLargestWrite = 1u << 30;

static_assert(kUnableToMoveReplacement == ERROR_UNABLE_TO_MOVE_REPLACEMENT);
static_assert(kUnableToMoveReplacement2 == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);

bool writeAll(HANDLE handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD wanted = bytes.size() > kLargestWrite ? kLargestWrite : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), wanted, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

struct TempFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::filesystem::path path;
};

// Opens a new file with an unused name beside target; the last error tells why it failed.
std::optional<TempFile> createTempBeside(const std::filesystem::path& target)
{
    std::random_device entropy;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        TempFile temp;
        temp.path = tempFileBeside(target, static_cast<std::uint32_t>(entropy()));
        // No sharing: while a save writes the file, another save's clean-up cannot delete it.
        temp.handle = ::CreateFileW(temp.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (temp.handle != INVALID_HANDLE_VALUE) {
            return temp;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool writeInPlace(const std::filesystem::path& target, std::string_view contents, std::string_view previous)
{
    const HANDLE handle = ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const auto put = [handle](std::string_view bytes) {
        return ::SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == 0 && writeAll(handle, bytes) &&
            ::SetEndOfFile(handle) && ::FlushFileBuffers(handle);
    };
    const bool written = put(contents);
    if (!written) {
        put(previous); // best effort: the file may still be brought back as it was
    }
    return ::CloseHandle(handle) && written;
}

// Removes the temporary files that saves ended part way (killed, or the machine stopped) left
// beside target. DeleteFileW fails on a file that another save still has open.
void removeLeftoverTempFiles(const std::filesystem::path& target)
{
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(folder, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::error_code kindError;
        if (isTempNameOf(entry->path().filename(), target) && entry->is_regular_file(kindError)) {
            ::DeleteFileW(entry->path().c_str());
        }
    }
}

bool moveIntoPlace(const std::filesystem::path& temp, const std::filesystem::path& target)
{
    return ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
        0;
}

// Puts temp in the place of the existing target. ReplaceFileW keeps the old file's attributes
// and access rights. When it fails after the old file left its place, temp holds the only copy
// of the content: the move is finished by hand, and temp stays unless that succeeds.
bool replaceExisting(const std::filesystem::path& temp, const std::filesystem::path& target)
{
    if (::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                       nullptr)) {
        return true;
    }
    if (afterReplaceFailure(::GetLastError()) == AfterReplaceFailure::FinishWithMove) {
        return moveIntoPlace(temp, target);
    }
    ::DeleteFileW(temp.c_str());
    return false;
}

} // namespace

bool replaceFileContents(const std::filesystem::path& file, std::string_view contents,
                         std::string_view previous)
{
    const std::filesystem::path& target = file;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    // A read-only file is refused up front, as the profile functions refuse to write one,
    // rather than left to what ReplaceFileW makes of it.
    if (existed && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return false;
    }

    const auto temp = createTempBeside(target);
    if (!temp) {
        const bool folderRefused = ::GetLastError() == ERROR_ACCESS_DENIED;
        return existed && folderRefused && writeInPlace(target, contents, previous);
    }

    bool written = writeAll(temp->handle, contents) && ::FlushFileBuffers(temp->handle);
    written = ::CloseHandle(temp->handle) && written;
    if (!written) {
        ::DeleteFileW(temp->path.c_str());
        return false;
    }
    if (existed) {
        if (!replaceExisting(temp->path, target)) {
            return false;
        }
    } else if (!::MoveFileExW(temp->path.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temp->path.c_str());
        return false;
    }
    removeLeftoverTempFiles(target);
    return true;
}

} // namespace quellary
