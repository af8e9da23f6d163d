#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace quellary::testkit {

// How a program run ended: its exit code (-1 when it did not end on its own) and what it wrote.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs program with arguments and no input, as a user would from a terminal, and waits for it
// to end (on Windows for a minute at most). Its standard error goes through a file in scratch.
// On Windows the CR LF line ends of a text-mode program come back as LF, so the output compares
// with the same text everywhere.
ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& scratch);

// As above, with standard input read from the file input instead of the null device.
ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& scratch, const std::filesystem::path& input);

// The lines of a program's output, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

#ifndef _WIN32
// Runs commandLine with sh as runProgram runs a program, for faults only a shell can make (limits,
// a full or closed output, a pipe). The redirections of standard error and input are added at its
// end, so they reach only its last command: give a script to sh -c to have them reach all of it.
// exitCode is the shell's: 128 + n when the command it waited for was ended by signal n.
ProgramRun runShellCommand(const std::string& commandLine, const std::filesystem::path& scratch,
                           const std::filesystem::path& input = "/dev/null");

// text as one word of sh, whatever bytes it holds.
std::string shellQuoted(const std::string& text);
#endif

} // namespace quellary::testkit
