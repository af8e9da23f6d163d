#pragma once

#include <filesystem>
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

} // namespace quellary::testkit
