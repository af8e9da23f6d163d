/*
 * Runs programs through popen. Both forms of runProgram quote their words into one command line
 * and end in runShellCommand, which takes standard output from the pipe and standard error from a
 * file.
 */
#include "tests/support/program_run.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

namespace quellary::testkit {
namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

} // namespace

ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& scratch)
{
    return runProgram(program, arguments, scratch, "/dev/null");
}

ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& scratch, const std::filesystem::path& input)
{
    std::string command = shellQuoted(program.string());
    for (const std::string& argument : arguments)
        command += " " + shellQuoted(argument);
    return runShellCommand(command, scratch, input);
}

ProgramRun runShellCommand(const std::string& commandLine, const std::filesystem::path& scratch,
                           const std::filesystem::path& input)
{
    // Each run overwrites this file, so runs that overlap need scratch folders of their own.
    const std::filesystem::path errFile = scratch / "stderr.txt";
    const std::string command =
        commandLine + " 2>" + shellQuoted(errFile.string()) + " <" + shellQuoted(input.string());

    ProgramRun finished;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return finished;
    char buffer[4096];
    std::size_t count;
    // Reading to the end comes before pclose: a program blocks on a full pipe, so waiting for it
    // first could hang.
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        finished.out.append(buffer, count);
    const int status = pclose(pipe);
    finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    finished.err = readFile(errFile);
    return finished;
}

std::string shellQuoted(const std::string& text)
{
    std::string result = "'";
    // Single quotes keep every byte but the quote itself, which is written by closing, adding an
    // escaped quote and opening again: it's becomes 'it'\''s'.
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

} // namespace quellary::testkit
