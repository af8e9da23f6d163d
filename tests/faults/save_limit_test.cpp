// Saves that the system refuses part way or from the start: a file-size limit (standing in for
// a full disk) and paths that cannot be written. Each gives "Unable to write to " and the path,
// and leaves the old file exactly as it was.
#include "serverlist/file_size_signal.h"
#include "serverlist/server_list_file.h"
#include "tests/faults/child_process.h"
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

using namespace std::chrono_literals;
using faults::ChildEnd;
using faults::runInChild;
using testkit::readBytes;
using testkit::ScratchFolder;
using testkit::writeBytes;

constexpr auto kChildLimit = 20s;
const std::string kOldFile =
    "; hand-written\r\n[Servers]\r\nsrv1=10.0.0.5\r\nsrv2=l2.example.net\r\nCount=2\r\n";
const std::vector<std::string> kOldList = {"10.0.0.5", "l2.example.net"};
const std::vector<std::string> kNewList = {"10.0.0.5", "l2.example.net", std::string(300, 'h'), "10.0.0.9"};

// Saves in the child; the report is "saved" or the failure's message.
std::string saveReport(const std::filesystem::path& file, const std::vector<std::string>& entries)
{
    try {
        saveServerList(file, entries);
        return "saved";
    } catch (const SaveFailure& failure) {
        return failure.what();
    }
}

struct FileSizeCase {
    const char* name;
    // The bytes a file of the child may hold, given the size of the file the save would write.
    rlim_t (*limit)(std::size_t newSize);
    bool signalIgnored; // as the programs do; otherwise the limit's signal ends the child
};

// The size of the file that saving kNewList over kOldFile writes, found in a folder of its own.
std::size_t newFileSize()
{
    ScratchFolder folder;
    writeBytes(folder.settingsFile(), kOldFile);
    saveServerList(folder.settingsFile(), kNewList);
    return readBytes(folder.settingsFile()).size();
}

void PrintTo(const FileSizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class FileSizeLimitTest : public ::testing::TestWithParam<FileSizeCase> { };

TEST_P(FileSizeLimitTest, SaveFailsAndOldFileStays)
{
    const FileSizeCase& c = GetParam();
    const rlim_t limit = c.limit(newFileSize());
    ScratchFolder folder;
    const auto file = folder.settingsFile();
    writeBytes(file, kOldFile);

    const ChildEnd end = runInChild(
        [&] {
            std::signal(SIGXFSZ, SIG_DFL);
            if (c.signalIgnored)
                ignoreFileSizeSignal();
            rlimit lowered{};
            ::getrlimit(RLIMIT_FSIZE, &lowered);
            lowered.rlim_cur = limit;
            if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0)
                return std::string("setrlimit refused");
            return saveReport(file, kNewList);
        },
        kChildLimit);

    ASSERT_FALSE(end.overran);
    if (c.signalIgnored) {
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.report, "Unable to write to " + file.string());
        // A refused save cleans up after itself.
        EXPECT_EQ(testkit::folderNames(folder.path()), std::vector<std::string>{"quellary.ini"});
    } else {
        EXPECT_EQ(end.signal, SIGXFSZ);
    }
    EXPECT_EQ(readBytes(file), kOldFile);
    EXPECT_EQ(loadServerList(file), kOldList);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FileSizeLimitTest,
    ::testing::Values(
        FileSizeCase{"NothingMayBeWritten", [](std::size_t) -> rlim_t { return 0; }, true},
        FileSizeCase{"SixteenBytes", [](std::size_t) -> rlim_t { return 16; }, true},
        FileSizeCase{"OldFileSize", [](std::size_t) -> rlim_t { return kOldFile.size(); }, true},
        FileSizeCase{"OneByteShortOfTheNewFile", [](std::size_t size) -> rlim_t { return size - 1; }, true},
        FileSizeCase{"SignalEndsTheSave", [](std::size_t) -> rlim_t { return 16; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The user this process becomes in a child to lose root's right to write anywhere.
constexpr uid_t kNobody = 65534;

// A settings file holding kOldFile, readable by everyone and writable by its owner only.
class UnwritableSettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeBytes(m_file, kOldFile);
        ::chmod(m_file.c_str(), 0644);
    }

    // Saves kNewList in a child, which first gives up root when asNobody: the save must be refused
    // with the path, and leave the old file as it was and nothing else in the folder.
    void expectSaveRefused(bool asNobody)
    {
        const ChildEnd end = runInChild(
            [&] {
                if (asNobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                    return std::string("cannot become nobody");
                return saveReport(m_file, kNewList);
            },
            kChildLimit);

        ::chmod(m_folder.path().c_str(), 0755);
        ASSERT_FALSE(end.overran);
        EXPECT_EQ(end.report, "Unable to write to " + m_file.string());
        EXPECT_EQ(readBytes(m_file), kOldFile);
        EXPECT_EQ(testkit::folderNames(m_folder.path()), std::vector<std::string>{"quellary.ini"});
    }

    ScratchFolder m_folder;
    const std::filesystem::path m_file = m_folder.settingsFile();
};

TEST_F(UnwritableSettingsFile, FileAndFolderRefusingWritesKeepOldFile)
{
    // As root, the child gives up root first; otherwise file and folder are made read-only.
    ::chmod(m_folder.path().c_str(), 0755);
    const bool root = ::geteuid() == 0;
    if (!root) {
        ::chmod(m_file.c_str(), 0444);
        ::chmod(m_folder.path().c_str(), 0555);
    }
    expectSaveRefused(root);
}

// The folder lets anyone put a new file in the old one's place, but the file is not the user's to
// write: the save is refused as the system refuses the write.
TEST_F(UnwritableSettingsFile, FileOfAnotherUserInAWritableFolderKeepsOldFile)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can hand the file to another user";
    }
    ::chmod(m_folder.path().c_str(), 0777);
    expectSaveRefused(true);
}

struct PathCase {
    const char* name;
    // Lays out the folder and gives the path to save to.
    std::filesystem::path (*prepare)(const std::filesystem::path& folder);
};

void PrintTo(const PathCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnwritablePathTest : public ::testing::TestWithParam<PathCase> { };

TEST_P(UnwritablePathTest, SaveNamesThePathAndChangesNothing)
{
    ScratchFolder folder;
    const auto path = GetParam().prepare(folder.path());
    const auto before = testkit::folderNames(folder.path());

    EXPECT_EQ(saveReport(path, kNewList), "Unable to write to " + path.string());

    EXPECT_EQ(testkit::folderNames(folder.path()), before);
    if (std::filesystem::is_directory(folder.path() / "quellary.ini")) {
        EXPECT_EQ(readBytes(folder.path() / "quellary.ini" / "inside.txt"), kOldFile);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnwritablePathTest,
    ::testing::Values(
        PathCase{"FolderInPlaceOfTheFile",
                 [](const std::filesystem::path& folder) {
                     std::filesystem::create_directory(folder / "quellary.ini");
                     writeBytes(folder / "quellary.ini" / "inside.txt", kOldFile);
                     return folder / "quellary.ini";
                 }},
        PathCase{"MissingFolder",
                 [](const std::filesystem::path& folder) { return folder / "missing" / "quellary.ini"; }},
        PathCase{"FileInPlaceOfTheFolder",
                 [](const std::filesystem::path& folder) {
                     writeBytes(folder / "settings", kOldFile);
                     return folder / "settings" / "quellary.ini";
                 }},
        PathCase{"NameTooLong",
                 [](const std::filesystem::path& folder) { return folder / std::string(300, 'q'); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quellary
