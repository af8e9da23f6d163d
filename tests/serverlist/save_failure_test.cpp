/*
 * Checks saves that have to fail: to paths that cannot be written, over content in a form that is
 * not read, and over a file past the size limit. Each test sets up a new ScratchFolder, saves
 * through expectSaveFailure and then compares the disk with its state before the save. The
 * exception alone would not be enough, since a save could throw after it had already changed the
 * file or left another beside it.
 */
#include "serverlist/server_list_file.h"

#include "tests/support/scratch_folder.h"
#include "serverlist/file_bytes.h"
#include "text/utf16.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quellary {
namespace {

using namespace std::string_literals;
using testkit::readBytes;
using testkit::ScratchFolder;
using testkit::writeBytes;

// Expects saving entries to file to throw SaveFailure naming the file.
void expectSaveFailure(const std::filesystem::path& file, const std::vector<std::string>& entries)
{
    try {
        saveServerList(file, entries);
        // Reached only when the save returns normally. ADD_FAILURE does not end the test, so the
        // caller's checks of the disk still run.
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
        // Taken after prepare, which makes files and folders itself, and before the first save.
        // The listing does not go into subfolders, so a folder at the target path gets its own
        // listing below.
        const auto namesBefore = testkit::folderNames(folder.path());
        const bool isFolder = std::filesystem::is_directory(file);
        const auto namesInsideBefore = isFolder ? testkit::folderNames(file) : std::vector<std::string>{};

        expectSaveFailure(file, {"10.0.0.5"});
        expectSaveFailure(file, {});

        // Nothing made, nothing left behind.
        EXPECT_EQ(testkit::folderNames(folder.path()), namesBefore);
        if (isFolder) {
            EXPECT_TRUE(std::filesystem::is_directory(file));
            EXPECT_EQ(testkit::folderNames(file), namesInsideBefore);
        }
    }
}

// Files that the profile functions would misread, and then damage by writing 8-bit lines into
// them: they load as an empty list and are never written.
TEST(SaveServerListFailure, FileInAFormThatCannotBeReadIsNeitherLoadedNorWritten)
{
    const std::u16string text = u"[Servers]\r\nsrv1=10.0.0.5\r\nCount=1\r\n";
    std::string bigEndian;
    for (const char16_t unit : text) {
        // High byte first: '[' is 0x005B and becomes 00 5B.
        bigEndian += static_cast<char>(unit >> 8);
        bigEndian += static_cast<char>(unit & 0xFF);
    }
    std::string utf32;
    for (const char16_t unit : u"\uFEFF" + text) {
        // The text has no surrogates, so each unit followed by two zero bytes is one UTF-32
        // character. The mark becomes FF FE 00 00, which starts just like the UTF-16 mark FF FE.
        // Without the s suffix the two zero bytes would be an empty C string.
        utf32 += littleEndianBytes(std::u16string{unit}) + "\0\0"s;
    }
    // In the odd byte case 35 units make 70 bytes, and the mark and the x bring them to 73, so the
    // last unit is only half there.
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"UTF-16 big-endian", "\xFE\xFF" + bigEndian},
        {"UTF-16 with an odd byte", "\xFF\xFE" + littleEndianBytes(text) + "x"},
        {"UTF-16 without byte order mark", littleEndianBytes(text)},
        {"UTF-32", utf32},
        {"zero byte in a section line", "[Servers]\0\r\nsrv1=10.0.0.5\r\nCount=1\r\n"s},
        {"zero byte in a key name", "[Servers]\r\nsrv1=10.0.0.5\r\nCo\0unt=1\r\n"s},
        {"zero byte in a comment", "; \0\r\n[Servers]\r\nsrv1=10.0.0.5\r\nCount=1\r\n"s},
        {"zero byte in a line without equals", "[Other]\r\n\0\r\n[Servers]\r\nsrv1=10.0.0.5\r\nCount=1\r\n"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        writeBytes(folder.settingsFile(), c.content);

        EXPECT_TRUE(loadServerList(folder.settingsFile()).empty());
        // The text already lists just this entry with Count=1, so a save that returned early
        // because nothing changed would not throw. The second list differs from the text.
        expectSaveFailure(folder.settingsFile(), {"10.0.0.5"});
        expectSaveFailure(folder.settingsFile(), {"10.0.0.5", "10.0.0.9"});

        EXPECT_EQ(readBytes(folder.settingsFile()), c.content);
        EXPECT_EQ(testkit::folderNames(folder.path()), (std::vector<std::string>{"quellary.ini"}));
    }
}

TEST(SaveServerListFailure, FileTooLargeToBeSettingsIsNotReplaced)
{
    ScratchFolder folder;
    writeBytes(folder.settingsFile(), "[Servers]\r\nCount=0\r\n");
    // Growing the file fills it with zero bytes, to one byte past the limit.
    std::filesystem::resize_file(folder.settingsFile(), kMaxSettingsFileBytes + 1);
    // Read after the resize, which moves the write time itself.
    const auto stamp = std::filesystem::last_write_time(folder.settingsFile());

    expectSaveFailure(folder.settingsFile(), {"10.0.0.5"});

    EXPECT_EQ(std::filesystem::file_size(folder.settingsFile()), kMaxSettingsFileBytes + 1);
    EXPECT_EQ(std::filesystem::last_write_time(folder.settingsFile()), stamp);
    EXPECT_EQ(testkit::folderNames(folder.path()), (std::vector<std::string>{"quellary.ini"}));
}

} // namespace
} // namespace quellary
