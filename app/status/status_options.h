#pragma once

#include "process/command_line_end.h"
#include "http/listen_address.h"

#include <optional>
#include <string>

namespace quellary::status {

// What quellary-status's command line asks for.
struct StatusOptions {
    std::string configFile;
    ListenAddress listen;
    std::string database; // an SQLite file or a PostgreSQL address; empty: not given
    std::string importFile; // an SQLite history to copy into the database, then end; empty: none
};

// How reading the command line ended: the options when the service should run.
struct StatusOptionsReading : CommandLineEnd {
    std::optional<StatusOptions> options;
};

// Reads --config FILE (required unless importing), --listen ADDR:PORT (127.0.0.1:9656 by
// default), --database FILE|URI, --import FILE, --help and --version.
StatusOptionsReading readStatusOptions(int argc, const char* const* argv, const std::string& version);

// The history file when neither --database nor the configuration names one: history.sqlite in
// $STATE_DIRECTORY when systemd gives one, else quellary-status.sqlite in the working folder.
std::string defaultDatabaseFile();

} // namespace quellary::status
