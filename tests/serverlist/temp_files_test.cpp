// The temporary file a save writes beside the settings file, and the clean-up of those that
// saves ended part way left behind.
#include "serverlist/server_list_file.h"
#include "serverlist/temp_name.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace quellary {
namespace {

using testkit::folderNames;
using testkit::ScratchFolder;
using testkit::writeBytes;

TEST(TempName, HasTheSettingsFileNameAndEightHexDigits)
{
    const std::filesystem::path target = std::filesystem::path("folder") / "quellary.ini";
    // The number is written as eight lower-case hex digits, padded with zeros, so 0 gives
    // 00000000.
    EXPECT_EQ(tempFileBeside(target, 0x0badf00d),
              std::filesystem::path("folder") / ".quellary.ini.0badf00d.tmp");
    EXPECT_EQ(tempFileBeside(target, 0), std::filesystem::path("folder") / ".quellary.ini.00000000.tmp");

    // Each refused name but the last departs from the pattern in one respect, such as seven or
    // nine digits, a letter beyond f, upper case or a missing leading dot. The match has to be
    // this strict because a save deletes the files it accepts.
    const struct {
        const char* name;
        bool ours;
    } cases[] = {
        {".quellary.ini.0badf00d.tmp", true},
        {".quellary.ini.ffffffff.tmp", true},
        {".quellary.ini.0BADF00D.tmp", false},
        {".quellary.ini.0badf00.tmp", false},
        {".quellary.ini.0badf00d0.tmp", false},
        {".quellary.ini.0badf00g.tmp", false},
        {".quellary.ini.0badf00d.tmp.bak", false},
        {"quellary.ini.0badf00d.tmp", false},
        {".other.ini.0badf00d.tmp", false},
        {".quellary.ini.0badf00d.TMP", false},
        {"quellary.ini", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTempNameOf(c.name, target), c.ours) << c.name;
    }
}

const std::vector<std::string> kLeftovers = {".quellary.ini.0badf00d.tmp", ".quellary.ini.ffffffff.tmp"};
// Names that are not the save's own, and a folder with such a name: none of them is touched.
const std::vector<std::string> kOthers = {"quellary.ini.0badf00d.tmp", ".quellary.ini.0badf00d.tmp.bak",
                                          ".other.ini.0badf00d.tmp", ".quellary.ini.12345.tmp"};
// The name fits the pattern in full, so only its being a folder spares it.
const std::string kFolderWithTempName = ".quellary.ini.00000000.tmp";

// The settings file with leftover temporary files and other files beside it.
void layOut(const ScratchFolder& folder)
{
    // The stored list is just "a": saving {"a"} changes nothing, while saving {"a", "b"} has to
    // write. The tests below choose between the two that way.
    writeBytes(folder.settingsFile(), "[Servers]\r\nsrv1=a\r\nCount=1\r\n");
    for (const auto& names : {kLeftovers, kOthers}) {
        for (const std::string& name : names) {
            writeBytes(folder.path() / name, "[Servers]\r\nsrv1=half");
        }
    }
    std::filesystem::create_directory(folder.path() / kFolderWithTempName);
}

// Puts expected names in sorted order, since they are compared with folderNames element by
// element.
std::vector<std::string> sortedNames(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LeftoverTempFiles, SaveThatWritesRemovesOnlyItsOwnLeftovers)
{
    ScratchFolder folder;
    layOut(folder);

    saveServerList(folder.settingsFile(), {"a", "b"});

    // Neither the leftovers nor a temporary file of this save's own may remain.
    std::vector<std::string> expected = kOthers;
    expected.push_back(kFolderWithTempName);
    expected.push_back("quellary.ini");
    EXPECT_EQ(folderNames(folder.path()), sortedNames(expected));
}

TEST(LeftoverTempFiles, SaveThatWritesNothingTouchesNothing)
{
    ScratchFolder folder;
    layOut(folder);
    const auto before = folderNames(folder.path());

    // The list equals the stored one, so no write happens and even true leftovers stay.
    saveServerList(folder.settingsFile(), {"a"});

    EXPECT_EQ(folderNames(folder.path()), before);
}

#ifndef _WIN32
// Another save is writing its temporary file right now: the file is locked and stays.
TEST(LeftoverTempFiles, FileAnotherSaveIsWritingStays)
{
    ScratchFolder folder;
    layOut(folder);
    const auto inUse = folder.path() / kLeftovers.front();
    // A flock lock belongs to the open file description, not to the process, so it also holds
    // against the save that this same process makes through a descriptor of its own.
    const int descriptor = ::open(inUse.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::flock(descriptor, LOCK_EX), 0);

    saveServerList(folder.settingsFile(), {"a", "b"});
    const bool kept = std::filesystem::exists(inUse);
    // One locked file must not keep the clean-up from removing the others.
    const bool otherRemoved = !std::filesystem::exists(folder.path() / kLeftovers.back());
    ::close(descriptor);

    EXPECT_TRUE(kept);
    EXPECT_TRUE(otherRemoved);
}
#endif

} // namespace
} // namespace quellary
