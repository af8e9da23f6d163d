#include "serverlist/settings_path.h"

#include "tests/support/scratch_folder.h"
#include "serverlist/server_list_file.h"

#include <gtest/gtest.h>

namespace quellary {
namespace {

TEST(SettingsPath, IsQuellaryIniBesideTheExecutable)
{
    const auto path = settingsFilePath();
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.filename(), "quellary.ini");
    EXPECT_EQ(path.parent_path(), executableDirectory());
#ifdef __linux__
    EXPECT_EQ(path.parent_path(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
#endif
}

TEST(SettingsPath, DoesNotFollowTheWorkingDirectory)
{
    const auto before = settingsFilePath();
    const auto workingDirectory = std::filesystem::current_path();
    testkit::ScratchFolder folder;
    std::filesystem::current_path(folder.path());
    const auto elsewhere = settingsFilePath();
    std::filesystem::current_path(workingDirectory);

    EXPECT_EQ(elsewhere, before);
    EXPECT_NE(elsewhere.parent_path(), folder.path());
}

// The file beside the running program can be written and read back there: the system's record
// of the program's path must name a place that file operations accept as it is.
TEST(SettingsPath, ListSavedBesideTheProgramLoadsBack)
{
    const auto file = settingsFilePath();
    std::filesystem::remove(file); // left by an interrupted earlier run
    const std::vector<std::string> lists[] = {{"10.0.0.5", "LocalHost", ""}, {"10.0.0.9"}, {}};
    for (const auto& hosts : lists) {
        saveServerList(file, hosts);
        EXPECT_EQ(loadServerList(executableDirectory() / "quellary.ini"), hosts);
    }
    // Later saves change values in place and keep keys beyond the count.
    EXPECT_EQ(testkit::readBytes(file),
              "[Servers]\r\nsrv1=10.0.0.9\r\nsrv2=LocalHost\r\nsrv3=\r\nCount=0\r\n");
    std::filesystem::remove(file);
}

} // namespace
} // namespace quellary
