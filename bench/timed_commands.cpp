// quellary_bench_timed: runs commands and measures them as scripts/bench-many-hosts needs: the
// wall time, the processor time and the peak resident memory of the commands themselves, without
// a shell between them.
//
//   quellary_bench_timed [--repeat N] [--output FILE] -- COMMAND [ARG]... [::: COMMAND [ARG]...]...
//
// Runs the commands one after another, the whole sequence N times (default 1), each with standard
// input on /dev/null and standard output on /dev/null (or appended to FILE), and prints one line:
//   seconds=S user=U system=Y maxrss_kb=K failed=F
// S is the wall time of all the runs, U and Y their processor time, K the largest peak resident
// set of any run, F how many runs ended other than with status 0. Exits 2 when a command cannot be
// started.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Command = std::vector<char*>; // ends with a null pointer, as posix_spawnp wants

struct Totals {
    double user = 0;
    double system = 0;
    long maxRssKb = 0;
    int failed = 0;
};

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

bool runOnce(Command& command, const char* output, Totals& totals)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t child = 0;
    const int spawnError = posix_spawnp(&child, command.front(), &actions, nullptr, command.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0) {
        std::fprintf(stderr, "quellary_bench_timed: cannot run %s: %s\n", command.front(),
                     std::strerror(spawnError));
        return false;
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("quellary_bench_timed: wait4");
            return false;
        }
    }
    totals.user += seconds(usage.ru_utime);
    totals.system += seconds(usage.ru_stime);
    totals.maxRssKb = std::max(totals.maxRssKb, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ++totals.failed;
    return true;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: quellary_bench_timed [--repeat N] [--output FILE] -- COMMAND [ARG]... "
                 "[::: COMMAND [ARG]...]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int repeat = 1;
    const char* output = "/dev/null";
    int next = 1;
    if (next + 1 < argc && std::strcmp(argv[next], "--repeat") == 0) {
        repeat = std::atoi(argv[next + 1]);
        next += 2;
    }
    if (next + 1 < argc && std::strcmp(argv[next], "--output") == 0) {
        output = argv[next + 1];
        next += 2;
    }
    if (repeat < 1 || next >= argc || std::strcmp(argv[next], "--") != 0)
        return usage();
    std::vector<Command> commands(1);
    for (++next; next < argc; ++next) {
        if (std::strcmp(argv[next], ":::") == 0)
            commands.emplace_back();
        else
            commands.back().push_back(argv[next]);
    }
    for (Command& command : commands) {
        if (command.empty())
            return usage();
        command.push_back(nullptr);
    }

    Totals totals;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < repeat; ++round) {
        for (Command& command : commands) {
            if (!runOnce(command, output, totals))
                return 2;
        }
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    std::printf("seconds=%.6f user=%.6f system=%.6f maxrss_kb=%ld failed=%d\n", wall.count(), totals.user,
                totals.system, totals.maxRssKb, totals.failed);
    return 0;
}
