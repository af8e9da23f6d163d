// A save killed at a random moment: the file then loads as the list before the save or the list
// after it, never a mix, and the lines around the list stay.
#include "serverlist/server_list_file.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace quellary {
namespace {

using Clock = std::chrono::steady_clock;
using testkit::readBytes;
using testkit::ScratchFolder;
using testkit::writeBytes;

constexpr int kTrials = 150;
constexpr int kSavesPerChild = 1000;   // a child stops by itself after these
constexpr unsigned kChildSeconds = 20; // or after this long
const std::string kForeignLines = "; hand-written\r\n[Window]\r\nLeft=10\r\n\r\n";

std::vector<std::string> hosts(const std::string& prefix, int count)
{
    std::vector<std::string> list;
    for (int i = 1; i <= count; ++i)
        list.push_back(prefix + "-" + std::to_string(i) + ".example.net");
    return list;
}

// Saves the two lists in turn until killed.
[[noreturn]] void saveInTurns(const std::filesystem::path& file, const std::vector<std::string>& first,
                              const std::vector<std::string>& second)
{
    ::alarm(kChildSeconds);
    try {
        for (int i = 0; i < kSavesPerChild; ++i)
            saveServerList(file, i % 2 == 0 ? first : second);
    } catch (const SaveFailure&) {
        ::_exit(3);
    }
    ::_exit(0);
}

// A killed save may leave its unfinished temporary file beside the settings file.
bool isLeftoverTempFile(const std::string& name)
{
    return name.starts_with(".quellary.ini.") && name.ends_with(".tmp");
}

TEST(KilledSave, FileLoadsAsOldOrNewListNeverAMix)
{
    ScratchFolder folder;
    const auto file = folder.settingsFile();
    const std::vector<std::string> oldList = hosts("old", 40);
    const std::vector<std::string> newList = hosts("new", 70);
    writeBytes(file, kForeignLines);
    saveServerList(file, oldList);

    // Kill moments spread over a few saves' time, so they land before, in and after a save.
    const auto started = Clock::now();
    saveServerList(file, newList);
    saveServerList(file, oldList);
    const auto twoSaves = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, 3 * std::max<long>(twoSaves.count(), 200));

    int sawOld = 0;
    int sawNew = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const bool oldIsOnDisk = loadServerList(file) == oldList;
        const auto& onDisk = oldIsOnDisk ? oldList : newList;
        const auto& other = oldIsOnDisk ? newList : oldList;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            saveInTurns(file, other, onDisk);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0) << "the child's save failed";

        const std::vector<std::string> loaded = loadServerList(file);
        ASSERT_TRUE(loaded == oldList || loaded == newList) << "trial " << trial << " left:\n"
                                                            << testkit::visible(readBytes(file));
        ASSERT_TRUE(readBytes(file).starts_with(kForeignLines)) << "trial " << trial;
        (loaded == oldList ? sawOld : sawNew) += 1;
    }
    for (const std::string& name : testkit::folderNames(folder.path()))
        EXPECT_TRUE(name == "quellary.ini" || isLeftoverTempFile(name)) << name;
    // Both outcomes showed up, so the kills did land on both sides of a save's end.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);

    // A killed save is sure to leave its temporary file once it was killed while writing it; the
    // next save that succeeds removes every one of them.
    writeBytes(folder.path() / ".quellary.ini.0badf00d.tmp", "[Servers]\r\nsrv1=ha");
    saveServerList(file, hosts("last", 3));
    EXPECT_EQ(testkit::folderNames(folder.path()), std::vector<std::string>{"quellary.ini"});
}

} // namespace
} // namespace quellary
