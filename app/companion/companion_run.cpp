#include "app/companion/companion_run.h"

#include "app/companion/command_line.h"
#include "app/companion/exit_codes.h"
#include "app/companion/fatal_error.h"
#include "app/companion/host_source.h"
#include "process/open_file_limit.h"
#include "app/companion/result_writer.h"
#include "app/companion/saved_hosts.h"
#include "app/companion/standard_output.h"
#include "check/check_hosts.h"
#include "check/host_checker.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

namespace quellary {
namespace {

// Where the hosts come from: the HOST arguments, the hosts file, or else the saved server list.
struct HostInput {
    std::ifstream file;
    std::optional<HostSource> source;
    std::string problem; // a usage error
};

void openHostInput(const CompanionOptions& options, HostInput& input)
{
    std::vector<std::string> hosts = options.hosts;
    std::istream* file = nullptr;
    std::string fileName;
    if (options.hostsFile && *options.hostsFile == "-") {
        file = &std::cin;
        fileName = "standard input";
    } else if (options.hostsFile) {
        const std::string problemStart = "cannot read the hosts file " + *options.hostsFile + ": ";
        // A folder opens for reading on POSIX systems; only reading it fails.
        std::error_code error;
        if (std::filesystem::is_directory(*options.hostsFile, error)) {
            input.problem = problemStart + std::strerror(EISDIR);
            return;
        }
        // A narrow name, so that Windows opens it in the system's code page like the arguments.
        input.file.open(*options.hostsFile, std::ios::binary);
        if (!input.file) {
            input.problem = problemStart + std::strerror(errno);
            return;
        }
        file = &input.file;
        fileName = *options.hostsFile;
    } else if (hosts.empty()) {
        SavedHosts saved = savedHosts();
        if (!saved.problem.empty()) {
            input.problem = saved.problem;
            return;
        }
        hosts = std::move(saved.hosts);
    }
    input.source.emplace(std::move(hosts), file, fileName);
}

// A usage error found after the command line was read.
int usageError(const std::string& problem, ResultWriter& writer, StandardOutput& output)
{
    reportProblem(problem);
    const int exitCode = writer.abandon(problem);
    output.finish();
    return exitCode;
}

int printCommandLineAnswer(const CommandLine& commandLine)
{
    StandardOutput output(false);
    if (!commandLine.error.empty()) {
        reportProblem(commandLine.error + " (see quellary-check --help)");
        if (commandLine.format == OutputFormat::Nagios)
            output.write(nagiosUnknownLine(commandLine.error));
    } else {
        output.write(commandLine.out);
    }
    if (!output.finish())
        return checkNotDone("cannot write the output: " + output.problem());
    return commandLine.exitCode;
}

} // namespace

int runCompanion(const std::vector<std::string>& arguments)
{
    // Standard input, when it holds the hosts, is read through its own buffer, not stdio's.
    std::ios_base::sync_with_stdio(false);
    const std::optional<std::string> streamsProblem = prepareStandardStreams();
    const CommandLine commandLine = parseCommandLine(arguments);
    setFatalErrorFormat(commandLine.format);
    if (streamsProblem)
        return checkNotDone(*streamsProblem);
    if (!commandLine.options)
        return printCommandLineAnswer(commandLine);
    const CompanionOptions& options = *commandLine.options;

    StandardOutput output(options.format == OutputFormat::Prometheus);
    const std::unique_ptr<ResultWriter> writer = resultWriterFor(options, output);
    HostInput input;
    openHostInput(options, input);
    if (!input.source)
        return usageError(input.problem, *writer, output);
    HostSource& source = *input.source;

    const JobsAllowed allowed = fitJobsToOpenFileLimit(options.jobs);
    if (!allowed.notice.empty())
        reportProblem(allowed.notice);
    HostCheckerOptions checkerOptions;
    checkerOptions.limits = options.limits;
    checkerOptions.maxInFlight = allowed.units;
    checkerOptions.gameHandshake = options.gameHandshake;
    checkerOptions.places = options.places;
    // The main thread, the input's reader and one probe thread, whose turns the main thread's loop
    // shares: it has time to spare, and a second probe thread cost a tenth more processor time in
    // hand-overs for no gain in speed. A single host given gains nothing from it and would wait
    // for it to start.
    const bool singleHost = !options.hostsFile && options.hosts.size() == 1;
    if (allowed.units > 1 && !singleHost) {
        checkerOptions.probeThreads = probeThreadsFor(3, 4);
        checkerOptions.probesOnCheckersLoopToo = true;
    }
    checkHosts(
        checkerOptions,
        [&]() -> std::optional<std::string> {
            // Nobody reads what is checked once the output is lost.
            if (output.failed())
                return std::nullopt;
            return source.next();
        },
        [&](const HostCheckResult& result) { writer->add(result); },
        // A reader of a pipe sees each result once the ones before it are done, not once a buffer fills.
        [&] { output.flush(); });

    if (!source.problem().empty())
        return usageError(source.problem(), *writer, output);
    if (source.given() == 0 && !output.failed())
        return usageError(
            "no host to check: " + (*options.hostsFile == "-" ? "standard input" : *options.hostsFile) +
                " holds none",
            *writer, output);
    const int exitCode = writer->finish();
    if (!output.finish())
        return checkNotDone("cannot write the output: " + output.problem());
    return exitCode;
}

} // namespace quellary
