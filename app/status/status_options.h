#pragma once

#include "app/exporter/listen_address.h"

#include <optional>
#include <string>

namespace quellary::status {

// What quellary-status's command line asks for.
struct StatusOptions {
    std::string configFile;
    ListenAddress listen;
    std::string databaseFile;
};

// How reading the command line ended.
struct StatusOptionsReading {
    std::optional<StatusOptions> options; // set when the service should run
    int exitCode = 0;                     // otherwise: 0 after --help or --version, 2 on a usage error
    std::string output;                   // for standard output
    std::string errors;                   // for standard error
};

// Reads --config FILE (required), --listen ADDR:PORT (127.0.0.1:9656 by default) and --database
// FILE (by default history.sqlite in $STATE_DIRECTORY when systemd gives one, else
// quellary-status.sqlite in the working folder), --help and --version.
StatusOptionsReading readStatusOptions(int argc, const char* const* argv, const std::string& version);

} // namespace quellary::status
