#include "serverlist/server_list_file.h"

#include "scratch_folder.h"
#include "serverlist/file_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quellary {
namespace {

using test::ScratchFolder;
using test::writeBytes;

// Expects saving entries to file to throw SaveFailure naming the file.
void expectSaveFailure(const std::filesystem::path& file, const std::vector<std::string>& entries)
{
    try {
        saveServerList(file, entries);
        ADD_FAILURE() << "saving to " << file << " should have failed";
    } catch (const SaveFailure& failure) {
        EXPECT_EQ(std::string(failure.what()), "Unable to write to " + file.string());
    }
}

struct FailureCase {
    const char* name;
    // Lays out the scratch folder and gives the path to save to.
    std::function<std::filesystem::path(const std::filesystem::path& folder)> prepare;
};

TEST(SaveServerListFailure, UnwritablePathThrowsAndChangesNothing)
{
    const FailureCase cases[] = {
        {"folder missing", [](const auto& folder) { return folder / "missing" / "quellary.ini"; }},
        {"two folders missing", [](const auto& folder) { return folder / "a" / "b" / "quellary.ini"; }},
        {"path names a folder",
         [](const auto& folder) {
             std::filesystem::create_directory(folder / "quellary.ini");
             return folder / "quellary.ini";
         }},
        {"path names a folder that holds a file",
         [](const auto& folder) {
             std::filesystem::create_directory(folder / "quellary.ini");
             writeBytes(folder / "quellary.ini" / "inner.txt", "keep");
             return folder / "quellary.ini";
         }},
        {"a file stands where the folder should be",
         [](const auto& folder) {
             writeBytes(folder / "settings", "not a folder");
             return folder / "settings" / "quellary.ini";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const auto file = c.prepare(folder.path());
        const auto namesBefore = test::folderNames(folder.path());
        const bool isFolder = std::filesystem::is_directory(file);
        const auto namesInsideBefore = isFolder ? test::folderNames(file) : std::vector<std::string>{};

        expectSaveFailure(file, {"10.0.0.5"});
        expectSaveFailure(file, {});

        // Nothing made, nothing left behind.
        EXPECT_EQ(test::folderNames(folder.path()), namesBefore);
        if (isFolder) {
            EXPECT_TRUE(std::filesystem::is_directory(file));
            EXPECT_EQ(test::folderNames(file), namesInsideBefore);
        }
    }
}

TEST(SaveServerListFailure, FileTooLargeToBeSettingsIsNotReplaced)
{
    ScratchFolder folder;
    writeBytes(folder.settingsFile(), "[Servers]\r\nCount=0\r\n");
    std::filesystem::resize_file(folder.settingsFile(), kMaxSettingsFileBytes + 1);
    const auto stamp = std::filesystem::last_write_time(folder.settingsFile());

    expectSaveFailure(folder.settingsFile(), {"10.0.0.5"});

    EXPECT_EQ(std::filesystem::file_size(folder.settingsFile()), kMaxSettingsFileBytes + 1);
    EXPECT_EQ(std::filesystem::last_write_time(folder.settingsFile()), stamp);
    EXPECT_EQ(test::folderNames(folder.path()), (std::vector<std::string>{"quellary.ini"}));
}

} // namespace
} // namespace quellary
