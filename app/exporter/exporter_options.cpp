/*
 * Turns the exporter's command line into settings or a stated reason to stop. CLI11 fills local
 * variables and checks numeric ranges; the listen address and the allow list arrive as plain text
 * and are parsed afterwards, when the whole line has been read. Each failure returns early, so the
 * options in the result are set only when every step has passed, and a caller can take their
 * presence as leave to run.
 */
#include "app/exporter/exporter_options.h"

#include "text/empty_option_value.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>

namespace quellary {
namespace {

constexpr const char* kDefaultListenAddress = "127.0.0.1:9655";
constexpr double kLongestTimeoutSeconds = 3600;

// Rounds to the nearest millisecond: 0.0015 becomes 2. The option ranges start at 0.001, so an
// accepted timeout never becomes 0. The value must be finite, which the caller checks first.
std::chrono::milliseconds millisecondsOf(double seconds)
{
    return std::chrono::milliseconds{static_cast<std::int64_t>(std::llround(seconds * 1000))};
}

} // namespace

OptionsReading readExporterOptions(int argc, const char* const* argv, const std::string& version)
{
    CLI::App app{
        "Prometheus exporter for Lineage II server hosts: Prometheus asks /probe?target=HOST and the\n"
        "exporter checks that host's login server (port 2106) and game server (port 7777) then and there,\n"
        "answering with the results as metrics. /metrics gives the exporter's own.\n"
        "&game_handshake=CHRONICLE[:PROTOCOL] on /probe has the game probe send that chronicle's first\n"
        "client packet and read the answer (see quellary-check --help for the chronicles).\n"
        "&login_port=PORT and &game=HOST[:PORT] on /probe check servers where they are: the login server\n"
        "on another port of the target, the game server on another host or port (7777 when none is given);\n"
        "--allow must allow both hosts.",
        "quellary-exporter"};
    app.set_version_flag("--version", "quellary-exporter " + version);

    // CLI11 keeps references to these variables and writes to them during parsing, so they must
    // outlive it. Their initial values are the defaults, and capture_default_str puts them in the
    // help text.
    std::string listen = kDefaultListenAddress;
    std::vector<std::string> allow;
    std::size_t maxConcurrent = 256;
    double connectSeconds = 21;
    double readSeconds = 10;
    app.add_option("--web.listen-address", listen,
                   "Address to listen on: HOST:PORT, [IPV6]:PORT, or :PORT for every interface")
        ->capture_default_str();
    app.add_option("--allow", allow,
                   "Targets that may be probed: CIDR ranges, addresses and host names, repeatable or "
                   "comma-separated; others get 403. A host name is allowed only by name, never by the "
                   "address it resolves to. Without --allow every target may be probed")
        ->delimiter(',')
        ->type_name("RANGE|HOST");
    app.add_option("--max-concurrent", maxConcurrent,
                   "Probes running at once; further requests wait within their scrape timeout, then get 503")
        ->check(CLI::Range(std::size_t{1}, std::size_t{100000}))
        ->capture_default_str();
    app.add_option("--connect-timeout", connectSeconds,
                   "Seconds to resolve and connect to each server (decimals allowed)")
        ->check(CLI::Range(0.001, kLongestTimeoutSeconds))
        ->capture_default_str();
    app.add_option("--read-timeout", readSeconds, "Seconds to read the login server's whole greeting")
        ->check(CLI::Range(0.001, kLongestTimeoutSeconds))
        ->capture_default_str();

    OptionsReading reading;
    // Captures reading by reference and returns a copy of it, so it also serves the checks made
    // after parsing.
    const auto usageError = [&reading](const std::string& message) {
        failUsage(reading, "quellary-exporter", message);
        return reading;
    };
    // Skips the program name; the min keeps the range valid when argc is 0 and there is no name to
    // skip.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    constexpr std::string_view kListOptions[] = {"--allow"};
    // Looks at the raw arguments before CLI11 does, so a problem found here is the one reported,
    // even when the parser would also object.
    if (const std::optional<std::string> problem = emptyOptionValueProblem(arguments, kListOptions))
        return usageError(*problem);

    // On false the reading goes back just as parseCommandLine left it, without options.
    if (!parseCommandLine(app, argc, argv, reading))
        return reading;

    ExporterOptions options;
    const std::optional<ListenAddress> address = parseListenAddress(listen);
    if (!address)
        return usageError("--web.listen-address needs HOST:PORT, [IPV6]:PORT or :PORT");
    options.listen = *address;
    std::string allowError;
    std::optional<AllowList> allowList = AllowList::parse(allow, allowError);
    if (!allowList)
        return usageError(allowError);
    options.allow = std::move(*allowList);
    options.maxConcurrent = maxConcurrent;
    // The range checks let "nan" through.
    if (!std::isfinite(connectSeconds) || !std::isfinite(readSeconds))
        return usageError("--connect-timeout and --read-timeout need a number of seconds");
    options.limits.connectTimeout = millisecondsOf(connectSeconds);
    options.limits.readTimeout = millisecondsOf(readSeconds);
    // Set last, after every check, so no half-filled options can reach the caller.
    reading.options = std::move(options);
    return reading;
}

} // namespace quellary
