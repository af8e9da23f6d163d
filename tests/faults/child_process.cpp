/*
 * Runs a function in a forked child and brings its text back through a pipe. The parent reads
 * until the pipe ends or the time is up, kills a child that overran, and then reaps it to learn
 * how it ended.
 */
#include "tests/faults/child_process.h"

#include <cerrno>
#include <csignal>
#include <exception>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quellary::faults {
namespace {

using Clock = std::chrono::steady_clock;

void writeAll(int descriptor, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written <= 0 && errno != EINTR)
            return;
        if (written > 0)
            done += static_cast<std::size_t>(written);
    }
}

} // namespace

ChildEnd runInChild(const std::function<std::string()>& body, std::chrono::milliseconds limit)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {.report = "no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        try {
            // A standard exception becomes the report's text, and the child still exits with 0, so
            // callers have to look at the report to notice it.
            report = body();
        } catch (const std::exception& error) {
            report = std::string("exception: ") + error.what();
        }
        writeAll(channel[1], report);
        ::_exit(0); // no exit handlers: they belong to the parent's test run
    }
    ::close(channel[1]);

    ChildEnd end;
    const auto deadline = Clock::now() + limit;
    char buffer[4096];
    for (;;) {
        // Recomputed on every round, so interrupted polls and partial reads don't extend the
        // limit. Less than a millisecond left rounds down to 0 and counts as overrun.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            end.overran = true;
            break;
        }
        pollfd wait{channel[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue; // the deadline check above ends the loop
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got <= 0)
            break; // the child closed its end: it has finished
        end.report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    // Has to come before waitpid, which would otherwise block for as long as the child runs.
    if (end.overran)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    end.exited = WIFEXITED(status);
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

} // namespace quellary::faults
