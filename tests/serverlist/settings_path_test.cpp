#include "serverlist/settings_path.h"

#include "tests/support/scratch_folder.h"
#include "serverlist/server_list_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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

// An installed copy keeps its file per user on Linux only; these paths are Linux paths.
#ifdef __linux__
// Where the file goes, for the folder a program runs from, the folder it was installed into
// and the user's XDG_CONFIG_HOME and home folder.
TEST(SettingsPath, InstalledCopiesKeepTheirFileInTheUsersConfigurationFolder)
{
    struct Case {
        const char* what;
        const char* executableFolder;
        const char* installedBinDir;
        const char* xdgConfigHome;
        const char* expected;
    };
    const Case cases[] = {
        {"a build folder", "/home/ann/quellary/build/app", "/usr/bin", nullptr,
         "/home/ann/quellary/build/app/quellary.ini"},
        {"a copy in a folder of its own", "/home/ann/tools", "/usr/bin", "/home/ann/cfg",
         "/home/ann/tools/quellary.ini"},
        {"another bindir", "/usr/local/bin", "/usr/bin", nullptr, "/usr/local/bin/quellary.ini"},
        {"no bindir (Windows)", "/usr/bin", "", nullptr, "/usr/bin/quellary.ini"},
        {"installed", "/usr/bin", "/usr/bin", nullptr, "/home/ann/.config/quellary/quellary.ini"},
        {"installed, spelled with a separator", "/usr/bin/", "/usr//bin", nullptr,
         "/home/ann/.config/quellary/quellary.ini"},
        {"installed, XDG_CONFIG_HOME set", "/usr/bin", "/usr/bin", "/home/ann/cfg",
         "/home/ann/cfg/quellary/quellary.ini"},
        {"installed, XDG_CONFIG_HOME empty", "/usr/bin", "/usr/bin", "",
         "/home/ann/.config/quellary/quellary.ini"},
        {"installed, XDG_CONFIG_HOME relative", "/usr/bin", "/usr/bin", "cfg",
         "/home/ann/.config/quellary/quellary.ini"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settingsFileFor(c.executableFolder, c.installedBinDir, c.xdgConfigHome, "/home/ann"),
                  std::filesystem::path(c.expected))
            << c.what;
    }
    EXPECT_THROW(settingsFileFor("/usr/bin", "/usr/bin", nullptr, ""), std::filesystem::filesystem_error);
    EXPECT_EQ(settingsFileFor("/usr/bin", "/usr/bin", "/srv/cfg", ""), "/srv/cfg/quellary/quellary.ini");
}

// The system names the program's folder with every link resolved (/usr/bin for /bin/quellary).
TEST(SettingsPath, BindirReachedThroughALinkIsTheSameFolder)
{
    testkit::ScratchFolder scratch;
    std::filesystem::create_directory(scratch.path() / "usr-bin");
    std::filesystem::create_directory_symlink(scratch.path() / "usr-bin", scratch.path() / "bin");
    EXPECT_EQ(settingsFileFor(scratch.path() / "usr-bin", scratch.path() / "bin", nullptr, "/home/ann"),
              "/home/ann/.config/quellary/quellary.ini");
}

// Sets XDG_CONFIG_HOME for one test and puts back what was there.
class ConfigHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* value = std::getenv("XDG_CONFIG_HOME")) {
            m_saved = value;
        }
        ::setenv("XDG_CONFIG_HOME", (m_scratch.path() / "config").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_saved) {
            ::setenv("XDG_CONFIG_HOME", m_saved->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }

    testkit::ScratchFolder m_scratch;

private:
    std::optional<std::string> m_saved;
};

// An installed copy's first save makes its folder (and the configuration folder, when even that
// is missing); the file is the same as anywhere else.
TEST_F(ConfigHomeTest, FirstSaveOfTheUsersFileMakesItsFolder)
{
    const auto file = userSettingsFile(std::getenv("XDG_CONFIG_HOME"), "/nowhere");
    ASSERT_EQ(file, m_scratch.path() / "config" / "quellary" / "quellary.ini");

    saveServerList(file, {"10.0.0.5", "10.0.0.9"});
    EXPECT_EQ(testkit::readBytes(file), "[Servers]\r\nsrv1=10.0.0.5\r\nsrv2=10.0.0.9\r\nCount=2\r\n");
    EXPECT_EQ(loadServerList(file), (std::vector<std::string>{"10.0.0.5", "10.0.0.9"}));
}

// Only that folder is made: a save beside a program whose folder has gone still fails.
TEST_F(ConfigHomeTest, OtherMissingFoldersAreNotMade)
{
    const auto file = m_scratch.path() / "gone" / "quellary.ini";
    try {
        saveServerList(file, {"10.0.0.5"});
        ADD_FAILURE() << "saving into a missing folder should have failed";
    } catch (const SaveFailure& failure) {
        EXPECT_EQ(std::string(failure.what()), "Unable to write to " + file.string());
    }
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}
#endif

} // namespace
} // namespace quellary
