#pragma once

#include "app/companion/nagios_report.h"
#include "check/game_chronicle.h"
#include "check/host_check.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quellary {

enum class OutputFormat { Text, Jsonl, Nagios, Prometheus };

// What a check run is asked to do.
struct CompanionOptions {
    std::vector<std::string> hosts;       // the HOST arguments, in order
    std::optional<std::string> hostsFile; // "-" is standard input
    std::size_t jobs = 256;               // hosts checked at once
    CheckLimits limits;                   // connect and read time-outs
    OutputFormat format = OutputFormat::Text;
    NagiosThresholds thresholds; // nagios only
    // --game-handshake: the game probe sends this chronicle's first packet and reads the answer.
    std::optional<GameHandshake> gameHandshake;
    // --login-port and --game-port: the ports of every host's two servers.
    ServerPlaces places;
};

// What the command line asks for: a check run with options, or a text to print and an exit code
// (help, version, or a usage error).
struct CommandLine {
    std::optional<CompanionOptions> options;  // set when a check is to run
    OutputFormat format = OutputFormat::Text; // the format asked for, even when the line is wrong
    std::string out;                          // help or version text for standard output
    std::string error;                        // a usage error, one line without its line end
    int exitCode = 0;                         // when no check is to run
};

// Reads the arguments (program name left out). A usage error names the option at fault and exits
// with kUsageError, or with UNKNOWN (3) when --format nagios is among the arguments; so do help
// and version in that format, as monitoring plugins do.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The --help text.
std::string helpText();

} // namespace quellary
