// Saving where links and files belong to other users: a link is followed only when the saving
// user owns it or its owner owns what it leads to, never when it dangles, and a replaced file
// keeps its owner. Run as root (as CI does), with throwaway user and group ids that no account
// has; a save as another user runs in a child process that takes those ids.
#include "serverlist/server_list_file.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quellary {
namespace {

using testkit::readBytes;
using testkit::ScratchFolder;
using testkit::writeBytes;

constexpr uid_t kUser = 47110;       // the user whose home it is
constexpr uid_t kOtherUser = 47111;  // someone else
constexpr gid_t kSharedGroup = 47112;
constexpr uid_t kRoot = 0;

const std::string kSystemFile = "root:x:0:0:root:/root:/bin/sh\n";
const std::string kUserFile = "[Servers]\r\nCount=0\r\n";

void own(const std::filesystem::path& path, uid_t user, gid_t group)
{
    ASSERT_EQ(::lchown(path.c_str(), user, group), 0) << path;
}

struct Owner {
    uid_t user;
    gid_t group;
    bool operator==(const Owner&) const = default;
};

Owner ownerOf(const std::filesystem::path& path)
{
    struct stat status { };
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return {status.st_uid, status.st_gid};
}

// Runs action in a child process as user, with group as its group and its one supplementary
// group; true when action returned true there.
bool runAs(uid_t user, gid_t group, const std::function<bool()>& action)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const bool switched = ::setgroups(1, &group) == 0 && ::setresgid(group, group, group) == 0 &&
            ::setresuid(user, user, user) == 0;
        ::_exit(switched && action() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool saves(const std::filesystem::path& file)
{
    try {
        saveServerList(file, {"a"});
        return true;
    } catch (const SaveFailure&) {
        return false;
    }
}

// A user's home, theirs, with its settings folder; a system folder of root's beside it.
class LinkOwnerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root, to give files to other users";
        }
        std::filesystem::permissions(m_scratch.path(), std::filesystem::perms::all);
        std::filesystem::create_directories(m_settingsFolder);
        for (auto folder = m_settingsFolder; folder != m_scratch.path(); folder = folder.parent_path())
            own(folder, kUser, kUser);
        std::filesystem::create_directories(m_system / "profile.d");
        writeBytes(m_system / "passwd", kSystemFile);
    }

    std::filesystem::path settingsFile() const { return m_settingsFolder / "quellary.ini"; }

    ScratchFolder m_scratch;
    std::filesystem::path m_home = m_scratch.path() / "home";
    std::filesystem::path m_settingsFolder = m_home / ".config" / "quellary";
    std::filesystem::path m_system = m_scratch.path() / "etc";
};

TEST_F(LinkOwnerTest, RootNeverWritesThroughAnotherUsersLinkToAFileNotTheirs)
{
    struct Case {
        const char* name;
        std::filesystem::path linkTarget; // what the settings file links to
        uid_t linkOwner;
    };
    const std::filesystem::path passwd = m_system / "passwd";
    const std::filesystem::path script = m_system / "profile.d" / "quellary.sh";
    const std::vector<Case> cases = {
        {"link to a file of root's", passwd, kUser},
        {"dangling link of the user's into a folder of root's", script, kUser},
        {"dangling link of root's", script, kRoot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settingsFile());
        std::filesystem::create_symlink(c.linkTarget, settingsFile());
        own(settingsFile(), c.linkOwner, c.linkOwner);
        try {
            saveServerList(settingsFile(), {"$(id>/tmp/owned)"});
            ADD_FAILURE() << "the save went through the link";
        } catch (const SaveFailure& failure) {
            EXPECT_EQ(std::string(failure.what()), "Unable to write to " + settingsFile().string());
        }
        EXPECT_EQ(readBytes(passwd), kSystemFile);
        EXPECT_FALSE(std::filesystem::exists(script));
        EXPECT_EQ(std::filesystem::read_symlink(settingsFile()), c.linkTarget);
        EXPECT_EQ(testkit::folderNames(m_system), (std::vector<std::string>{"passwd", "profile.d"}));
    }
}

TEST_F(LinkOwnerTest, RootNeverWritesThroughALinkAmongTheFoldersToAFolderNotTheUsers)
{
    // ~/.config is the user's link to root's folder, which holds a quellary/quellary.ini.
    std::filesystem::remove_all(m_home / ".config");
    std::filesystem::create_directories(m_system / "quellary");
    writeBytes(m_system / "quellary" / "quellary.ini", kUserFile);
    std::filesystem::create_directory_symlink(m_system, m_home / ".config");
    own(m_home / ".config", kUser, kUser);

    EXPECT_THROW(saveServerList(settingsFile(), {"a"}), SaveFailure);
    EXPECT_EQ(readBytes(m_system / "quellary" / "quellary.ini"), kUserFile);
    EXPECT_EQ(testkit::folderNames(m_system / "quellary"), (std::vector<std::string>{"quellary.ini"}));
}

TEST_F(LinkOwnerTest, LinksFollowedWhenTheSaverOrTheOwnerOfWhatTheyLeadToOwnsThem)
{
    struct Case {
        const char* name;
        uid_t fileOwner;
        uid_t linkOwner;
        uid_t saver;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"the user's link to the user's file, saved by root", kUser, kUser, kRoot, true},
        {"root's link to root's file, saved by root", kRoot, kRoot, kRoot, true},
        {"root's link to the user's file, saved by root", kUser, kRoot, kRoot, true},
        {"the user's link to another's file, saved by the user", kOtherUser, kUser, kUser, true},
        {"root's link to root's file, saved by the user", kRoot, kRoot, kUser, true},
        {"another's link to root's file, saved by the user", kRoot, kOtherUser, kUser, false},
    };
    const std::filesystem::path real = m_home / "dotfiles" / "quellary.ini";
    std::filesystem::create_directories(real.parent_path());
    own(real.parent_path(), kUser, kUser);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settingsFile());
        writeBytes(real, kUserFile);
        std::filesystem::permissions(real, std::filesystem::perms::all); // anyone may write it
        own(real, c.fileOwner, c.fileOwner);
        std::filesystem::create_symlink(real, settingsFile());
        own(settingsFile(), c.linkOwner, c.linkOwner);

        const bool saved = c.saver == kRoot ? saves(settingsFile())
                                            : runAs(c.saver, c.saver, [&] { return saves(settingsFile()); });
        EXPECT_EQ(saved, c.followed);
        EXPECT_EQ(readBytes(real), c.followed ? "[Servers]\r\nCount=1\r\nsrv1=a\r\n" : kUserFile);
        EXPECT_TRUE(std::filesystem::is_symlink(settingsFile()));
        EXPECT_EQ(ownerOf(real), (Owner{c.fileOwner, c.fileOwner}));
    }
}

// Another user's file that the saver's group may write keeps its owner, group and bits. The
// saver may not give a new file away, so the file is written in place.
TEST_F(LinkOwnerTest, SharedFileOfAnotherUserKeepsItsOwnerGroupAndMode)
{
    const std::filesystem::path shared = m_scratch.path() / "shared";
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::all); // anyone may add files
    const std::filesystem::path file = shared / "quellary.ini";
    writeBytes(file, kUserFile);
    own(file, kOtherUser, kSharedGroup);
    using std::filesystem::perms;
    const perms mode = perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
        perms::others_read;
    std::filesystem::permissions(file, mode);

    EXPECT_TRUE(runAs(kUser, kSharedGroup, [&] { return saves(file); }));
    EXPECT_EQ(readBytes(file), "[Servers]\r\nCount=1\r\nsrv1=a\r\n");
    EXPECT_EQ(ownerOf(file), (Owner{kOtherUser, kSharedGroup}));
    EXPECT_EQ(std::filesystem::status(file).permissions(), mode);
    EXPECT_EQ(testkit::folderNames(shared), (std::vector<std::string>{"quellary.ini"}));

    // Root gives the new file the old one's owner, group and bits itself.
    own(file, kOtherUser, kSharedGroup);
    saveServerList(file, {"b"});
    EXPECT_EQ(ownerOf(file), (Owner{kOtherUser, kSharedGroup}));
    EXPECT_EQ(std::filesystem::status(file).permissions(), mode);
}

} // namespace
} // namespace quellary
