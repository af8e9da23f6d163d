#pragma once

#include "app/companion/command_line.h"
#include "app/companion/standard_output.h"
#include "check/host_check.h"

#include <memory>
#include <string>

namespace quellary {

// Writes results in one output format to standard output, in the order they are added.
class ResultWriter {
public:
    virtual ~ResultWriter() = default;

    // text and jsonl write each result at once; nagios and prometheus keep it for finish().
    virtual void add(const HostCheckResult& result) = 0;
    // Writes what is still to be written. Returns the exit code the results call for.
    virtual int finish() = 0;
    // Writes what stands for the output when the hosts could not all be read (the nagios format's
    // UNKNOWN line; nothing for the others). Returns the exit code of a usage error.
    virtual int abandon(const std::string& problem) = 0;
};

std::unique_ptr<ResultWriter> resultWriterFor(const CompanionOptions& options, StandardOutput& output);

} // namespace quellary
