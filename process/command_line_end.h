#pragma once

#include <string>

namespace CLI {
class App;
}

namespace quellary {

// How reading a service's command line ended, when it did not end in options to run with.
struct CommandLineEnd {
    int exitCode = 0;   // 0 after --help or --version, 2 on a usage error
    std::string output; // for standard output (--help, --version)
    std::string errors; // for standard error
};

// Usage errors exit with this code.
inline constexpr int kUsageErrorExit = 2;

// Parses the arguments with app. True when the program should go on; false when it should end as
// end now says: after --help or --version, or on a usage error (CLI11's message).
bool parseCommandLine(CLI::App& app, int argc, const char* const* argv, CommandLineEnd& end);

// Makes end a usage error: "PROGRAM: MESSAGE" and where to find help.
void failUsage(CommandLineEnd& end, const std::string& program, const std::string& message);

} // namespace quellary
