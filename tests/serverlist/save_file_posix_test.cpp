// Saving on POSIX systems: permission bits, links, and failures that need the system's help.
#include "serverlist/server_list_file.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellary {
namespace {

using testkit::readBytes;
using testkit::ScratchFolder;
using testkit::writeBytes;

TEST(SaveServerListFile, ReplacedFileKeepsPermissionBits)
{
    using std::filesystem::perms;
    const perms modes[] = {perms::owner_read | perms::owner_write,
                           perms::owner_read | perms::owner_write | perms::group_read,
                           perms::owner_read | perms::owner_write | perms::group_read | perms::others_read};
    for (const perms mode : modes) {
        ScratchFolder folder;
        writeBytes(folder.settingsFile(), "[Servers]\r\nCount=0\r\n");
        std::filesystem::permissions(folder.settingsFile(), mode);
        saveServerList(folder.settingsFile(), {"a"});
        EXPECT_EQ(readBytes(folder.settingsFile()), "[Servers]\r\nCount=1\r\nsrv1=a\r\n");
        EXPECT_EQ(std::filesystem::status(folder.settingsFile()).permissions(), mode);
    }
}

TEST(SaveServerListFile, NewFileTakesBitsFromUmask)
{
    ScratchFolder folder;
    const mode_t previous = ::umask(027);
    saveServerList(folder.settingsFile(), {"a"});
    ::umask(previous);
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(folder.settingsFile()).permissions(),
              perms::owner_read | perms::owner_write | perms::group_read);
}

TEST(SaveServerListFile, SymbolicLinkStaysALink)
{
    ScratchFolder folder;
    const auto real = folder.path() / "real.ini";
    writeBytes(real, "[Servers]\r\nCount=0\r\n");
    std::filesystem::create_symlink("real.ini", folder.settingsFile());

    saveServerList(folder.settingsFile(), {"a"});

    EXPECT_TRUE(std::filesystem::is_symlink(folder.settingsFile()));
    EXPECT_EQ(readBytes(real), "[Servers]\r\nCount=1\r\nsrv1=a\r\n");
    EXPECT_EQ(testkit::folderNames(folder.path()), (std::vector<std::string>{"quellary.ini", "real.ini"}));
}

// A dangling link is never followed: saving through it would make its target, a file the link
// alone decides, wherever its folder exists.
TEST(SaveServerListFile, DanglingLinkIsRefusedAndItsTargetNeverMade)
{
    ScratchFolder folder;
    std::filesystem::create_symlink(folder.path() / "missing" / "real.ini", folder.settingsFile());
    EXPECT_THROW(saveServerList(folder.settingsFile(), {"a"}), SaveFailure);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.settingsFile()));

    std::filesystem::create_directory(folder.path() / "missing");
    EXPECT_THROW(saveServerList(folder.settingsFile(), {"a"}), SaveFailure);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.settingsFile()));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing" / "real.ini"));
}

// The system refuses to write a read-only file, and so does a save, although the folder would
// let it put a new file in the old one's place; root, whom permission bits do not bind, too.
TEST(SaveServerListFailure, ReadOnlyFileIsNotReplaced)
{
    using std::filesystem::perms;
    const perms modes[] = {perms::owner_read | perms::group_read | perms::others_read, perms::owner_read,
                           perms::owner_read | perms::group_read, perms::none};
    const std::string original = "[Servers]\r\nsrv1=a\r\nCount=1\r\n";
    for (const perms mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        ScratchFolder folder;
        writeBytes(folder.settingsFile(), original);
        std::filesystem::permissions(folder.settingsFile(), mode);
        try {
            saveServerList(folder.settingsFile(), {"a", "b"});
            ADD_FAILURE() << "the save should have failed";
        } catch (const SaveFailure& failure) {
            EXPECT_EQ(std::string(failure.what()), "Unable to write to " + folder.settingsFile().string());
        }
        // A save that changes nothing writes nothing, so it has nothing to be refused.
        if (::geteuid() == 0) {
            EXPECT_NO_THROW(saveServerList(folder.settingsFile(), {"a"}));
        }

        EXPECT_EQ(std::filesystem::status(folder.settingsFile()).permissions(), mode);
        std::filesystem::permissions(folder.settingsFile(), perms::owner_read | perms::owner_write);
        EXPECT_EQ(readBytes(folder.settingsFile()), original);
        EXPECT_EQ(testkit::folderNames(folder.path()), (std::vector<std::string>{"quellary.ini"}));
    }
}

// Running as root ignores permission bits, so the folder cannot refuse a new file there.
TEST(SaveServerListFile, FolderRefusingNewFilesGetsFileWrittenInPlace)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not bind root";
    }
    ScratchFolder folder;
    writeBytes(folder.settingsFile(), "[Servers]\r\nCount=0\r\n");
    using std::filesystem::perms;
    std::filesystem::permissions(folder.path(), perms::owner_read | perms::owner_exec);

    saveServerList(folder.settingsFile(), {"a"});

    std::filesystem::permissions(folder.path(), perms::owner_all);
    EXPECT_EQ(readBytes(folder.settingsFile()), "[Servers]\r\nCount=1\r\nsrv1=a\r\n");
}

// Lowers the largest file this process may write, so that writing the new file fails part way
// even for root; the signal such a write raises is ignored so that the write just fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_applied = ::getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        m_applied = m_applied && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }

    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool applied() const { return m_applied; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_applied = false;
};

TEST(SaveServerListFailure, WriteFailingPartWayLeavesFileAsItWas)
{
    ScratchFolder folder;
    const std::string original = "[Servers]\r\nsrv1=a\r\nCount=1\r\n";
    writeBytes(folder.settingsFile(), original);
    const std::vector<std::string> entries = {std::string(200, 'x'), "b"};
    {
        const FileSizeLimit limit(64);
        ASSERT_TRUE(limit.applied());
        try {
            saveServerList(folder.settingsFile(), entries);
            ADD_FAILURE() << "the save should have failed";
        } catch (const SaveFailure& failure) {
            EXPECT_EQ(std::string(failure.what()), "Unable to write to " + folder.settingsFile().string());
        }
    }
    EXPECT_EQ(readBytes(folder.settingsFile()), original);
    EXPECT_EQ(testkit::folderNames(folder.path()), (std::vector<std::string>{"quellary.ini"}));

    // The same save goes through once the system lets it.
    saveServerList(folder.settingsFile(), entries);
    EXPECT_EQ(loadServerList(folder.settingsFile()), entries);
}

} // namespace
} // namespace quellary
