#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quellary::testkit {

// A new empty folder under the system's temporary folder, removed with everything in it when
// the test ends. Its name holds the process id, a counter and a random part, so tests never see
// each other's files, not even those of another run of the suite at the same time.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();

    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Where the program keeps its settings in this folder.
    std::filesystem::path settingsFile() const { return m_path / "quellary.ini"; }

private:
    std::filesystem::path m_path;
};

// Writes bytes to file, replacing what was there; fails the test when it cannot.
void writeBytes(const std::filesystem::path& file, std::string_view bytes);

// The whole content of file; fails the test when it cannot be read.
std::string readBytes(const std::filesystem::path& file);

// Line ends and other control bytes made visible, so a failed byte comparison shows where.
std::string visible(std::string_view bytes);

// The names in a folder, sorted, to show that a save left no stray files behind.
std::vector<std::string> folderNames(const std::filesystem::path& folder);

} // namespace quellary::testkit
