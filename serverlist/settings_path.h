#pragma once

#include <filesystem>

namespace quellary {

// The folder of the running executable, from the system's record of it (never the working
// directory). Throws std::filesystem::filesystem_error when the system cannot tell.
std::filesystem::path executableDirectory();

// The folder this build installs its programs into (the configured bindir), on Linux; empty
// elsewhere, where every copy keeps its settings beside itself.
std::filesystem::path installedBinDirectory();

// The per-user settings file: $XDG_CONFIG_HOME/quellary/quellary.ini, or
// home/.config/quellary/quellary.ini when xdgConfigHome is null, empty or not absolute (such a
// value is to be ignored). Throws std::filesystem::filesystem_error when that needs home and
// home is empty.
std::filesystem::path userSettingsFile(const char* xdgConfigHome, const std::filesystem::path& home);

// Where a program whose executable is in executableFolder keeps its settings: the per-user file
// (userSettingsFile) when executableFolder is installedBinDir, the folder it was installed into,
// since a program cannot write there; otherwise "quellary.ini" beside the executable (a build
// folder, a folder it was copied to). An empty installedBinDir matches nothing.
std::filesystem::path settingsFileFor(const std::filesystem::path& executableFolder,
                                      const std::filesystem::path& installedBinDir, const char* xdgConfigHome,
                                      const std::filesystem::path& home);

// The settings file of the running program: settingsFileFor with this program's folder, the
// installed bindir and this user's XDG_CONFIG_HOME and home folder. Throws
// std::filesystem::filesystem_error when the system cannot tell where these are.
std::filesystem::path settingsFilePath();

// Creates the folder of file when file is this user's per-user settings file and the folder is
// missing, so that the first save can make the file there; errors are left for that save to
// report. Any other folder is left alone: the one beside a program exists while the program does.
void createUserSettingsFolderFor(const std::filesystem::path& file);

} // namespace quellary
