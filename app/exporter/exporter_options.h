#pragma once

#include "app/exporter/allow_list.h"
#include "process/command_line_end.h"
#include "http/listen_address.h"
#include "check/host_check.h"

#include <cstddef>
#include <optional>
#include <string>

namespace quellary {

// What the exporter's command line asks for.
struct ExporterOptions {
    ListenAddress listen;
    AllowList allow;
    std::size_t maxConcurrent = 256;
    CheckLimits limits; // connect and read; the total comes from each scrape
};

// How reading the command line ended: the options when the exporter should run.
struct OptionsReading : CommandLineEnd {
    std::optional<ExporterOptions> options;
};

// Reads the command line: --web.listen-address, --allow (repeatable, comma-separated),
// --max-concurrent, --connect-timeout and --read-timeout (seconds, decimals allowed), --help and
// --version.
OptionsReading readExporterOptions(int argc, const char* const* argv, const std::string& version);

} // namespace quellary
