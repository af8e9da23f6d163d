#include "tests/support/program_run.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

namespace quellary::testkit {
namespace {

std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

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
    std::string command = quoted(program.string());
    for (const std::string& argument : arguments)
        command += " " + quoted(argument);
    const std::filesystem::path errFile = scratch / "stderr.txt";
    command += " 2>" + quoted(errFile.string()) + " <" + quoted(input.string());

    ProgramRun finished;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return finished;
    char buffer[4096];
    std::size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        finished.out.append(buffer, count);
    const int status = pclose(pipe);
    finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    finished.err = readFile(errFile);
    return finished;
}

} // namespace quellary::testkit
