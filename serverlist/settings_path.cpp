#include "serverlist/settings_path.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <system_error>
#include <vector>
#include <windows.h>
#endif

namespace quellary {

namespace {

#ifdef _WIN32
// Paths up to the longest the system allows; the wide call keeps folder names outside the
// ANSI code page intact.
constexpr DWORD kLongestPath = 32768;

std::filesystem::path executablePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    while (true) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) {
            throw std::filesystem::filesystem_error(
                "GetModuleFileNameW",
                std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
        }
        if (length < size) {
            return std::filesystem::path(buffer.data(), buffer.data() + length);
        }
        if (size >= kLongestPath) {
            throw std::filesystem::filesystem_error("GetModuleFileNameW",
                                                    std::make_error_code(std::errc::filename_too_long));
        }
        buffer.resize(kLongestPath);
    }
}
#else
std::filesystem::path executablePath()
{
    // The kernel's link names the file that was started, wherever it was started from.
    return std::filesystem::read_symlink("/proc/self/exe");
}
#endif

} // namespace

std::filesystem::path executableDirectory()
{
    return executablePath().parent_path();
}

std::filesystem::path settingsFilePath()
{
    return executableDirectory() / "quellary.ini";
}

} // namespace quellary
