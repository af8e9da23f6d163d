// quellary-check under faults a shell can make: memory limits, a full or closed output, a low
// limit of open files. POSIX only.

#include "tests/support/address_sanitizer.h"
#include "tests/support/black_hole.h"
#include "tests/support/fake_server.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

namespace quellary {
namespace {

namespace fs = std::filesystem;
using testkit::FakeServer;
using testkit::linesOf;
using testkit::ProgramRun;
using testkit::readBytes;
using testkit::ScratchFolder;
using testkit::shellQuoted;
using namespace std::chrono_literals;

// Runs script with sh; "$Q" is the program. Standard error of the script goes to a file.
ProgramRun runShell(const std::string& script, const fs::path& scratch)
{
    return testkit::runShellCommand(
        "Q=" + shellQuoted(QUELLARY_CHECK_PROGRAM) + "; export Q; sh -c " + shellQuoted(script), scratch);
}

// The signal that ended the program run by runShell, 0 when it exited (-1: the shell was ended).
int signalOf(const ProgramRun& run)
{
    if (run.exitCode < 0)
        return -1;
    // sh reports a child ended by a signal as 128 + the signal.
    return run.exitCode >= 128 ? run.exitCode - 128 : 0;
}


// With too little memory for a thread, the program used to abort ("terminate called after
// throwing an instance of 'std::system_error'", exit 134; it took a host name then, as only the
// resolver had a thread of its own).
TEST(CompanionFaults, TooLittleMemoryEndsWithAMessageNotAnAbort)
{
    if (testkit::builtWithAddressSanitizer())
        GTEST_SKIP() << "AddressSanitizer cannot start under a memory limit";
    ScratchFolder scratch;
    int notDone = 0;
    // Bounded: 17 limits, two formats each, from too small to load the program to enough to run.
    for (int kilobytes = 8000; kilobytes <= 40000; kilobytes += 2000) {
        for (const std::string format : {"text", "nagios"}) {
            const ProgramRun run = runShell("ulimit -v " + std::to_string(kilobytes) +
                                                "; exec \"$Q\" --format " + format + " 127.0.62.1",
                                            scratch.path());
            const std::string shown = std::to_string(kilobytes) + " KB, " + format + ": " + run.err;
            EXPECT_EQ(signalOf(run), 0) << shown;
            if (run.exitCode == 127)
                continue; // the system could not even load the program
            if (format == "text")
                EXPECT_TRUE(run.exitCode == 1 || run.exitCode == 3) << shown;
            else
                EXPECT_TRUE(run.exitCode == 2 || run.exitCode == 3) << shown;
            if (run.exitCode != 3)
                continue;
            ++notDone;
            ASSERT_EQ(linesOf(run.err).size(), 1u) << shown;
            EXPECT_TRUE(run.err.starts_with("quellary-check: cannot check the hosts: ")) << shown;
            if (format == "nagios") {
                EXPECT_TRUE(run.out.starts_with("QUELLARY UNKNOWN - cannot check the hosts: ")) << run.out;
            }
        }
    }
    EXPECT_GT(notDone, 0) << "no memory limit made the check fail; the limits no longer fit the program";
}

// A failed write of the output used to end in exit 0. A closed standard output must not hand its
// number to a socket either: the log would go to the server.
TEST(CompanionFaults, OutputThatCannotBeWrittenIsAnError)
{
    ScratchFolder scratch;
    FakeServer login("127.0.62.2", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.62.2", 7777, {});
    struct Case {
        std::string script;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"\"$Q\" 127.0.62.2 >/dev/full",
         "quellary-check: cannot write the output: No space left on device\n"},
        {"\"$Q\" --format jsonl 127.0.62.2 >/dev/full", "cannot write the output: No space left on device\n"},
        {"\"$Q\" --format prometheus 127.0.62.2 >/dev/full",
         "cannot write the output: No space left on device\n"},
        {"\"$Q\" --help >/dev/full", "cannot write the output: No space left on device\n"},
        {"\"$Q\" 127.0.62.2 >&-", "quellary-check: standard output is closed\n"},
        {"\"$Q\" --format nagios 127.0.62.2 >&-", "quellary-check: standard output is closed\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runShell(c.script, scratch.path());
        EXPECT_EQ(run.exitCode, 3) << c.script << ": " << run.err;
        EXPECT_TRUE(run.err.ends_with(c.err)) << c.script << ": " << run.err;
        EXPECT_EQ(linesOf(run.err).size(), 1u) << c.script << ": " << run.err;
    }
    EXPECT_EQ(login.bytesReceived() + game.bytesReceived(), 0u);
}

TEST(CompanionFaults, ReaderThatLeavesEndsTheRunWithAnError)
{
    ScratchFolder scratch;
    // Far more output than a pipe holds; the reader takes one byte and leaves.
    std::string hosts;
    for (int i = 0; i < 2000; ++i)
        hosts += " 127.0.62.3";

    const ProgramRun run = runShell("{ \"$Q\"" + hosts + "; echo $? >" +
                                        shellQuoted((scratch.path() / "rc").string()) + "; } | head -c 1",
                                    scratch.path());

    EXPECT_EQ(run.out, "C");
    EXPECT_EQ(readBytes(scratch.path() / "rc"), "3\n");
    EXPECT_EQ(run.err, "quellary-check: cannot write the output: Broken pipe\n");
}

TEST(CompanionFaults, JobsFitTheLimitOfOpenFiles)
{
    ScratchFolder scratch;
    std::string hosts;
    for (int i = 1; i <= 250; ++i)
        hosts += " 127.0.64." + std::to_string(i);

    // A soft limit far below what 250 checks at once need is raised: every probe is refused by
    // the address, none fails for want of a socket.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 600)
        GTEST_SKIP() << "the hard limit of open files is too low here: " << limit.rlim_max;
    const ProgramRun raised =
        runShell("ulimit -S -n 100; exec \"$Q\" --format jsonl -j 250" + hosts, scratch.path());
    EXPECT_EQ(raised.exitCode, 1) << raised.err;
    EXPECT_EQ(raised.err, "");
    const std::vector<std::string> lines = linesOf(raised.out);
    ASSERT_EQ(lines.size(), 250u);
    for (const std::string& line : lines) {
        const nlohmann::json result = nlohmann::json::parse(line);
        EXPECT_EQ(result["login"]["state"], "refused") << line;
        EXPECT_EQ(result["game"]["state"], "refused") << line;
    }

    // A hard limit too low: fewer jobs, said once.
    const ProgramRun lowered = runShell("ulimit -n 100; exec \"$Q\" -j 256 127.0.62.4", scratch.path());
    EXPECT_EQ(lowered.exitCode, 1);
    EXPECT_EQ(lowered.err, "quellary-check: --jobs lowered from 256 to 18: the limit of open files is 100\n");
}

// A host's result leaves as soon as it is done, while the input stalls: it used to wait for the
// next line of the input.
TEST(CompanionFaults, StalledInputDoesNotHoldBackFinishedResults)
{
    ScratchFolder scratch;
    FakeServer login("127.0.62.7", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.62.7", 7777, {});
    for (const std::string format : {"jsonl", "text"}) {
        // Prints the milliseconds from the start to the first line of the output.
        const ProgramRun run =
            runShell("start=$(date +%s%N); (echo 127.0.62.7; sleep 3; echo 127.0.62.8) | \"$Q\" -f - "
                     "--format " +
                         format +
                         " | { read -r first; end=$(date +%s%N); "
                         "echo $(( (end - start) / 1000000 )); cat >/dev/null; }",
                     scratch.path());
        EXPECT_EQ(run.exitCode, 0) << format << ": " << run.err;
        EXPECT_LT(std::stoi(run.out), 1500) << format;
    }
}

// With no file left for a socket the check could not be done: it used to say the host was down
// (exit 1, CRITICAL) and page someone for a healthy server.
TEST(CompanionFaults, NoFileLeftForASocketIsNotDone)
{
    if (testkit::builtWithAddressSanitizer())
        GTEST_SKIP() << "the sanitizers' own checks need files of their own (a pipe to test memory)";
    ScratchFolder scratch;
    FakeServer login("127.0.62.6", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.62.6", 7777, {});
    int notDoneLines = 0;
    for (int files = 5; files <= 7; ++files) {
        for (const std::string format : {"text", "jsonl", "nagios"}) {
            const ProgramRun run = runShell("ulimit -n " + std::to_string(files) + "; exec \"$Q\" --format " +
                                                format + " 127.0.62.6",
                                            scratch.path());
            const std::string shown = std::to_string(files) + " files, " + format + ": " + run.out + run.err;
            EXPECT_EQ(run.exitCode, 3) << shown;
            if (format == "nagios") {
                EXPECT_TRUE(run.out.starts_with("QUELLARY UNKNOWN - ")) << shown;
            }
            if (format != "jsonl")
                continue;
            const std::vector<std::string> lines = linesOf(run.out);
            if (lines.empty()) {
                // Too few even for the event loop: the whole run could not be done.
                EXPECT_NE(run.err.find("cannot check the hosts: "), std::string::npos) << shown;
                continue;
            }
            ASSERT_EQ(lines.size(), 1u) << shown;
            ++notDoneLines;
            const nlohmann::json result = nlohmann::json::parse(lines[0]);
            EXPECT_EQ(result["ok"], false) << shown;
            EXPECT_TRUE(result["login"]["state"] == "not_done" || result["game"]["state"] == "not_done")
                << shown;
            for (const char* server : {"login", "game"})
                EXPECT_TRUE(result[server]["state"] == "not_done" || result[server]["state"] == "answered")
                    << shown;
        }
    }
    EXPECT_GT(notDoneLines, 0) << "no limit left room for the event loop but not for the sockets";
}

#ifdef __linux__
// Given hosts, the program used to read quellary.ini all the same.
TEST(CompanionFaults, SettingsFileIsNotOpenedWhenHostsAreGiven)
{
    ScratchFolder scratch;
    const fs::path program = scratch.path() / "quellary-check";
    fs::copy_file(QUELLARY_CHECK_PROGRAM, program);
    const fs::path settings = scratch.path() / "quellary.ini";
    std::ofstream(settings, std::ios::binary) << "[Servers]\r\nsrv1=127.0.62.5\r\nCount=1\r\n";
    const fs::path hosts = scratch.path() / "hosts.txt";
    std::ofstream(hosts, std::ios::binary) << "127.0.62.5\n";

    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_NE(watch, -1);
    ASSERT_NE(inotify_add_watch(watch, settings.c_str(), IN_OPEN), -1);
    const auto opened = [&] {
        char events[4096];
        bool any = false;
        while (read(watch, events, sizeof events) > 0)
            any = true;
        return any;
    };
    const auto run = [&](const std::string& arguments) {
        return runShell(shellQuoted(program.string()) + " " + arguments + " >/dev/null", scratch.path())
            .exitCode;
    };

    EXPECT_EQ(run("127.0.62.5"), 1);
    EXPECT_FALSE(opened()) << "with a HOST";
    EXPECT_EQ(run("-f " + shellQuoted(hosts.string())), 1);
    EXPECT_FALSE(opened()) << "with a hosts file";
    EXPECT_EQ(run(""), 1);
    EXPECT_TRUE(opened()) << "without hosts the saved list is read";
    close(watch);
}
#endif

// The number of the process's threads and its resident memory in KiB, from /proc.
struct ProcessLoad {
    int threads = 0;
    long residentKiB = 0;
    int openFiles = 0;
};

ProcessLoad loadOf(pid_t pid)
{
    ProcessLoad load;
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    std::error_code error;
    for (auto entry = fs::directory_iterator(proc / "task", error); !error && entry != fs::directory_iterator();
         entry.increment(error))
        ++load.threads;
    for (auto entry = fs::directory_iterator(proc / "fd", error); !error && entry != fs::directory_iterator();
         entry.increment(error))
        ++load.openFiles;
    std::ifstream status(proc / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            load.residentKiB = std::stol(line.substr(6));
    }
    return load;
}

// 2,000 checks of hosts that never answer, all in flight at once: the program still runs on at
// most four threads (no thread per check or per lookup), in at most 40 MiB.
TEST(CompanionFaults, TwoThousandChecksInFlightRunOnFourThreads)
{
    constexpr int kHosts = 2000;
    // The black holes' listeners and fillers, and the program's two sockets a check.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 16000)
        GTEST_SKIP() << "the hard limit of open files is too low here: " << limit.rlim_max;
    const rlimit raised{limit.rlim_max, limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    std::vector<std::string> addresses;
    for (int i = 0; i < kHosts; ++i)
        addresses.push_back("127.0." + std::to_string(100 + i / 250) + "." + std::to_string(1 + i % 250));
    const testkit::BlackHole blackHoles(addresses, 2);
    ScratchFolder scratch;
    const fs::path hostsFile = scratch.path() / "hosts.txt";
    {
        std::ofstream hosts(hostsFile);
        for (const std::string& address : addresses)
            hosts << address << '\n';
    }

    const std::string program = QUELLARY_CHECK_PROGRAM;
    const std::vector<std::string> arguments{program,         "--format", "jsonl", "--jobs", "4096",
                                             "--connect-timeout", "30", "--hosts-file", hostsFile.string()};
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Only the program's own files count: none of the black holes' goes with it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Up to 30 s for every check to hold its login server's socket (the game servers' too).
    ProcessLoad busiest;
    for (int tick = 0; tick < 300 && busiest.openFiles < 2 * kHosts; ++tick) {
        std::this_thread::sleep_for(100ms);
        const ProcessLoad now = loadOf(pid);
        if (now.openFiles >= busiest.openFiles)
            busiest = now;
    }
    const ProcessLoad atPeak = loadOf(pid);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);

    EXPECT_GE(busiest.openFiles, 2 * kHosts) << "the checks never were all in flight";
    EXPECT_LE(busiest.threads, 4);
    EXPECT_LE(atPeak.threads, 4);
    if (!testkit::builtWithAddressSanitizer()) { // its shadow memory alone is more
        EXPECT_LE(busiest.residentKiB, 40 * 1024);
        EXPECT_LE(atPeak.residentKiB, 40 * 1024);
    }
    std::cout << "2,000 checks in flight: " << busiest.threads << " threads, " << busiest.residentKiB
              << " KiB resident, " << busiest.openFiles << " open files\n";
}

} // namespace
} // namespace quellary
