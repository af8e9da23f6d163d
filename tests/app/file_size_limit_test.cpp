// Both programs under a file-size limit (ulimit -f): a write beyond it must fail, not end the
// program with SIGXFSZ (which left the window dead in the middle of a save). POSIX only.

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quellary {
namespace {

namespace fs = std::filesystem;
using testkit::ScratchFolder;
using namespace std::chrono_literals;

constexpr rlim_t kLimitBytes = 64;
constexpr auto kLongestWait = 20s;

// Starts program with arguments as a shell would after "ulimit -f": the file-size limit set, the
// limit's signal at its default (ending the program), standard output into outFile.
pid_t startUnderLimit(const fs::path& program, const std::vector<std::string>& arguments,
                      const fs::path& outFile)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = kLimitBytes;
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nothing = ::open("/dev/null", O_RDWR);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || out < 0 || nothing < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(nothing, 0) < 0 || ::dup2(nothing, 2) < 0)
        ::_exit(120);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(name.c_str(), argv.data());
    ::_exit(121);
}

// Waits for child to end, kills it when it takes longer than kLongestWait; the wait status.
int waitBounded(pid_t child)
{
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the program did not end in time";
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    return status;
}

// Output cut short by the limit is a failed write, reported as such, not a signal's death.
TEST(FileSizeLimit, CompanionWritingPastTheLimitReportsTheFailedWrite)
{
    ScratchFolder scratch;
    const fs::path out = scratch.path() / "out.txt";

    const int status = waitBounded(startUnderLimit(QUELLARY_CHECK_PROGRAM, {"--help"}, out));

    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(fs::file_size(out), kLimitBytes);
}

#ifdef QUELLARY_WINDOW_PROGRAM
// Whether the running process ignores SIGXFSZ, from the kernel's record of it.
bool ignoresFileSizeSignal(pid_t process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigIgn:")) {
            const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
            return (ignored >> (SIGXFSZ - 1)) & 1u;
        }
    }
    return false;
}

// The window saves only after a check the user starts, so what is looked at is that, once
// started, it has set SIGXFSZ aside (a save then fails as the companion's writes do above).
TEST(FileSizeLimit, WindowIgnoresTheLimitsSignal)
{
    ScratchFolder scratch;
    const pid_t window = startUnderLimit(QUELLARY_WINDOW_PROGRAM, {}, scratch.path() / "out.txt");
    ASSERT_GT(window, 0);

    bool ignored = false;
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    while (!ignored && !ended && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        ended = ::waitpid(window, &status, WNOHANG) == window;
        ignored = !ended && ignoresFileSizeSignal(window);
    }
    if (!ended) {
        ::kill(window, SIGKILL);
        ::waitpid(window, &status, 0);
    }
    EXPECT_FALSE(ended) << "the window ended at start, status " << status;
    EXPECT_TRUE(ignored);
}
#endif

} // namespace
} // namespace quellary
