#include "serverlist/settings_path.h"

#ifndef _WIN32
#include "serverlist/owned_link_walk_posix.h"
#endif

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <vector>
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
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

std::filesystem::path homeFolder()
{
    return {};
}
#else
std::filesystem::path executablePath()
{
    // The kernel's link names the file that was started, wherever it was started from.
    return std::filesystem::read_symlink("/proc/self/exe");
}

// $HOME, or the password database's entry when HOME is unset or empty (a service, su -).
std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return {};
}
#endif

// The same folder, spelled alike or reached through a link (/bin and /usr/bin, say).
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b)
{
    if (a.empty() || b.empty()) {
        return false;
    }
    if ((a / "").lexically_normal() == (b / "").lexically_normal()) {
        return true;
    }
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

} // namespace

std::filesystem::path executableDirectory()
{
    return executablePath().parent_path();
}

std::filesystem::path installedBinDirectory()
{
#if defined(__linux__) && defined(QUELLARY_INSTALLED_BINDIR)
    return QUELLARY_INSTALLED_BINDIR;
#else
    return {};
#endif
}

std::filesystem::path userSettingsFile(const char* xdgConfigHome, const std::filesystem::path& home)
{
    std::filesystem::path configFolder;
    if (xdgConfigHome != nullptr && std::filesystem::path(xdgConfigHome).is_absolute()) {
        configFolder = xdgConfigHome;
    } else if (!home.empty()) {
        configFolder = home / ".config";
    } else {
        throw std::filesystem::filesystem_error("no home folder for the settings file",
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    }
    return configFolder / "quellary" / "quellary.ini";
}

std::filesystem::path settingsFileFor(const std::filesystem::path& executableFolder,
                                      const std::filesystem::path& installedBinDir, const char* xdgConfigHome,
                                      const std::filesystem::path& home)
{
    if (sameFolder(executableFolder, installedBinDir)) {
        return userSettingsFile(xdgConfigHome, home);
    }
    return executableFolder / "quellary.ini";
}

std::filesystem::path settingsFilePath()
{
    return settingsFileFor(executableDirectory(), installedBinDirectory(), std::getenv("XDG_CONFIG_HOME"),
                           homeFolder());
}

void createUserSettingsFolderFor(const std::filesystem::path& file)
{
    if (installedBinDirectory().empty()) {
        return;
    }
    std::filesystem::path userFile;
    try {
        userFile = userSettingsFile(std::getenv("XDG_CONFIG_HOME"), homeFolder());
    } catch (const std::filesystem::filesystem_error&) {
        return;
    }
    if (file != userFile) { // compared element by element: "a//b" is "a/b"
        return;
    }
#ifdef _WIN32
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
#else
    // Not through a link that another user set up to a folder that is not theirs.
    createFoldersFollowingOwnedLinks(file.parent_path());
#endif
}

} // namespace quellary
