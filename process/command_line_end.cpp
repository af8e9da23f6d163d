/*
 * Turns the ways a command line can end the program into an exit code and texts, and prints
 * nothing itself.
 */
#include "process/command_line_end.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace quellary {

bool parseCommandLine(CLI::App& app, int argc, const char* const* argv, CommandLineEnd& end)
{
    std::ostringstream out;
    std::ostringstream err;
    try {
        app.parse(argc, argv);
        return true;
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version as parse errors with code 0; its various nonzero
        // codes all become kUsageErrorExit.
        end.exitCode = app.exit(error, out, err) == 0 ? 0 : kUsageErrorExit;
        end.output = out.str();
        end.errors = err.str();
        return false;
    }
}

void failUsage(CommandLineEnd& end, const std::string& program, const std::string& message)
{
    end.exitCode = kUsageErrorExit;
    end.errors = program + ": " + message + "\nRun with --help for more information.\n";
}

} // namespace quellary
