// Settings files that cannot serve: a FIFO, which must not make a load or a save wait for a
// writer, and a file the user may not read.
#include "serverlist/server_list_file.h"
#include "tests/faults/child_process.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace quellary {
namespace {

using namespace std::chrono_literals;
using faults::ChildEnd;
using faults::runInChild;
using testkit::ScratchFolder;
using testkit::writeBytes;

constexpr auto kChildLimit = 10s;
constexpr uid_t kNobody = 65534;

// Loads, asks for the problem and saves, each in turn; the report tells what each gave.
std::string loadProblemSave(const std::filesystem::path& file)
{
    std::string report = "loaded " + std::to_string(loadServerList(file).size());
    report += "; " + settingsFileProblem(file).value_or("no problem");
    try {
        saveServerList(file, {"10.0.0.5"});
        report += "; saved";
    } catch (const SaveFailure& failure) {
        report += std::string("; ") + failure.what();
    }
    return report;
}

TEST(SettingsFileKind, FifoNeitherWaitsNorServes)
{
    ScratchFolder folder;
    const auto file = folder.settingsFile();
    ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);

    const ChildEnd end = runInChild([&] { return loadProblemSave(file); }, kChildLimit);

    ASSERT_FALSE(end.overran) << "waited on the FIFO";
    EXPECT_EQ(end.report, "loaded 0; is not a regular file; Unable to write to " + file.string());
    struct stat status { };
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST(SettingsFileKind, UnreadableFileIsNamedAndNotWritten)
{
    ScratchFolder folder;
    const auto file = folder.settingsFile();
    const std::string content = "[Servers]\r\nsrv1=10.0.0.9\r\nCount=1\r\n";
    writeBytes(file, content);
    ::chmod(folder.path().c_str(), 0777);
    // Root reads anything, so as root the child gives root up first.
    const bool root = ::geteuid() == 0;
    ::chmod(file.c_str(), root ? 0600 : 0200);

    const ChildEnd end = runInChild(
        [&] {
            if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                return std::string("cannot become nobody");
            return loadProblemSave(file);
        },
        kChildLimit);

    ::chmod(file.c_str(), 0600);
    ::chmod(folder.path().c_str(), 0755);
    ASSERT_FALSE(end.overran);
    EXPECT_EQ(end.report, "loaded 0; cannot be read: Permission denied; Unable to write to " + file.string());
    EXPECT_EQ(testkit::readBytes(file), content);
    EXPECT_EQ(testkit::folderNames(folder.path()), std::vector<std::string>{"quellary.ini"});
}

} // namespace
} // namespace quellary
