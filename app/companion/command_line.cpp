/*
 * Turns the program's arguments into either the options of a check run or a text to print with its
 * exit code. parseCommandLine first scans for the nagios format, because that decides the exit
 * code even of a line that cannot be parsed, then calls parse. There CLI11 splits the arguments
 * into plain strings, and small converters turn the strings that were given into typed options. A
 * converter reports bad input by throwing UsageError, which parseCommandLine catches and stores as
 * the error text. The help text is put together on request, since part of it depends on where this
 * copy is installed.
 */
#include "app/companion/command_line.h"

#include "app/companion/exit_codes.h"
#include "app/companion/host_source.h"
#include "app/version.h"
#include "check/server_places.h"
#include "serverlist/path_text.h"
#include "serverlist/settings_path.h"
#include "text/empty_option_value.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

namespace quellary {
namespace {

// The largest --jobs value taken: 100000 passes, 100001 is a usage error.
constexpr std::size_t kMostJobs = 100000;
// One day. The message in timeoutOf spells the number out, so change both together.
constexpr double kLongestTimeoutSeconds = 86400;

// A usage error: its message names what is wrong.
struct UsageError {
    // Handed on unchanged as CommandLine::error, so the throwing code adds no line end.
    std::string message;
};

// Whether the arguments ask for the nagios format, read before parsing so that even a wrong
// command line exits as a monitoring plugin must.
bool asksForNagios(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // What follows "--" is a HOST, even if it is spelled like an option, so "--
        // --format=nagios" does not choose the format.
        if (arguments[i] == "--")
            break;
        // Both spellings count, joined by '=' or as two arguments. The bounds test comes before
        // the look at the next argument, so a trailing "--format" reads nothing past the end.
        if (arguments[i] == "--format=nagios" ||
            (arguments[i] == "--format" && i + 1 < arguments.size() && arguments[i + 1] == "nagios"))
            return true;
    }
    return false;
}

// Reads the --jobs value. Leading zeros pass ("007" gives 7), while "", "+8", "8k" and "0" are
// refused. A number too large for size_t is reported through error and refused as well, not
// wrapped to a small one.
std::size_t jobsOf(const std::string& text)
{
    std::size_t jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    const bool digitsOnly =
        !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digitsOnly || error != std::errc() || end != text.data() + text.size() || jobs < 1 ||
        jobs > kMostJobs) {
        throw UsageError{"--jobs: expected a whole number from 1 to " + std::to_string(kMostJobs) +
                         ", got '" + text + "'"};
    }
    return jobs;
}

// Reads a time-out in seconds and returns whole milliseconds: "2.5" gives 2500, and "0.0001", a
// tenth of a millisecond, gives 1. Fixed notation stops at an exponent, so "1e3" leaves "e3"
// unread and is refused.
std::chrono::milliseconds timeoutOf(const std::string& option, const std::string& text)
{
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    // from_chars also reads "inf" and "nan". The isfinite test is what stops a NaN, because both
    // range comparisons are false for it and would let it through to the integer cast.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > kLongestTimeoutSeconds) {
        throw UsageError{option + ": expected seconds greater than 0 and at most 86400, got '" + text + "'"};
    }
    // Rounded up, so that a small time-out never becomes none.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

// Matches the exact lower-case names, so "Nagios" is a usage error. asksForNagios looks for the
// same spelling; keep the two in step, or a wrong command line would be answered in another format
// than a right one.
OutputFormat formatOf(const std::string& text)
{
    if (text == "text")
        return OutputFormat::Text;
    if (text == "jsonl")
        return OutputFormat::Jsonl;
    if (text == "nagios")
        return OutputFormat::Nagios;
    if (text == "prometheus")
        return OutputFormat::Prometheus;
    throw UsageError{"--format: expected text, jsonl, nagios or prometheus, got '" + text + "'"};
}

// Shared by --warning and --critical, hence the option's name as a parameter for the message.
// parseNagiosRange decides the syntax and gives nothing for a text it refuses.
NagiosRange rangeOf(const std::string& option, const std::string& text)
{
    std::optional<NagiosRange> range = parseNagiosRange(text);
    if (!range) {
        throw UsageError{option + ": expected seconds or a range such as 5, 2:5, ~:5 or @1:2, got '" + text +
                         "'"};
    }
    return *range;
}

// The message takes its names from chronicleListText, as the help does, so a change of that list
// reaches both.
GameHandshake handshakeOf(const std::string& text)
{
    std::optional<GameHandshake> handshake = parseGameHandshake(text);
    if (!handshake) {
        throw UsageError{"--game-handshake: expected CHRONICLE or CHRONICLE:PROTOCOL (a number from 0 to "
                         "2147483647), the chronicle one of " +
                         chronicleListText() + "; got '" + text + "'"};
    }
    return *handshake;
}

std::uint16_t portOption(const std::string& option, const std::string& text)
{
    const std::optional<std::uint16_t> port = portOf(text);
    if (!port)
        throw UsageError{option + ": expected a port number from 1 to 65535, got '" + text + "'"};
    return *port;
}

// Refuses control characters before a HOST can reach a log or a message. A second HOST of "a", a
// line feed and "b" gives "HOST 2 holds a control character (0x0A)": the position and the code
// stand in for the text, which would break the one-line message.
void checkHostArguments(const std::vector<std::string>& hosts)
{
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        if (const auto control = controlCharacterIn(hosts[i])) {
            // "0x", two hexadecimal digits and the terminator take 5 of the 8 characters, as an
            // unsigned char needs no more than two digits.
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", *control);
            throw UsageError{"HOST " + std::to_string(i + 1) + " holds a control character (" + code + ")"};
        }
    }
}

// The options the arguments give, or the usage error they hold.
struct Parsed {
    // Holds the hosts but none of the converted option values when help or version is set, because
    // parse returns before the conversions.
    CompanionOptions options;
    bool help = false;
    bool version = false;
};

// Declares the options to CLI11, lets it split the arguments, then converts and checks the values.
// An option that was not given keeps its default from CompanionOptions. Throws UsageError at the
// first problem found.
Parsed parse(const std::vector<std::string>& arguments)
{
    CLI::App app{"", "quellary-check"};
    // Removes CLI11's built-in help flag. It would clash with the -h,--help flag added below,
    // which just sets a bool so that the caller can choose the text and the exit code.
    app.set_help_flag();
    Parsed parsed;
    // Values are taken as text, so that the converters below, not CLI11, judge them and word the
    // message. CLI11 keeps references to these strings and writes to them while parsing, so they
    // have to outlive app.parse.
    std::string hostsFile;
    std::string jobs;
    std::string connectTimeout;
    std::string readTimeout;
    std::string format;
    std::string warning;
    std::string critical;
    std::string gameHandshake;
    std::string loginPort;
    std::string gamePort;
    app.add_option("HOST", parsed.options.hosts);
    CLI::Option* hostsFileOption = app.add_option("-f,--hosts-file", hostsFile);
    CLI::Option* jobsOption = app.add_option("-j,--jobs", jobs);
    CLI::Option* connectOption = app.add_option("--connect-timeout", connectTimeout);
    CLI::Option* readOption = app.add_option("--read-timeout", readTimeout);
    CLI::Option* formatOption = app.add_option("--format", format);
    CLI::Option* warningOption = app.add_option("-w,--warning", warning);
    CLI::Option* criticalOption = app.add_option("-c,--critical", critical);
    CLI::Option* handshakeOption = app.add_option("--game-handshake", gameHandshake);
    CLI::Option* loginPortOption = app.add_option("--login-port", loginPort);
    CLI::Option* gamePortOption = app.add_option("--game-port", gamePort);
    app.add_flag("-h,--help", parsed.help);
    app.add_flag("--version", parsed.version);

    // Has to look at the arguments before app.parse: afterwards the next option would already be
    // used up as a value.
    if (const std::optional<std::string> problem = emptyOptionValueProblem(arguments, {}))
        throw UsageError{*problem}; // CLI11 would take the next option as the value
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        // For "-j 8 host" the vector holds host, 8, -j, and CLI11 takes from its end.
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // CLI11's own refusals, such as an unknown option or a missing value, become the one error
        // type that parseCommandLine handles.
        throw UsageError{error.what()};
    }
    // Help and version win over bad values: "--help --jobs zero" shows the help because the jobs
    // text is not converted. An option CLI11 does not know has already failed above, even beside
    // --help.
    if (parsed.help || parsed.version)
        return parsed;

    CompanionOptions& options = parsed.options;
    checkHostArguments(options.hosts);
    // A CLI::Option tests true when it was given on the command line. Testing the string for
    // emptiness instead could not tell an absent option from an empty value.
    if (*hostsFileOption)
        options.hostsFile = hostsFile;
    if (*jobsOption)
        options.jobs = jobsOf(jobs);
    if (*connectOption)
        options.limits.connectTimeout = timeoutOf("--connect-timeout", connectTimeout);
    if (*readOption)
        options.limits.readTimeout = timeoutOf("--read-timeout", readTimeout);
    if (*formatOption)
        options.format = formatOf(format);
    // Needs the format converted just above. "-w 2" alone is refused, since the format is then
    // still text.
    if ((*warningOption || *criticalOption) && options.format != OutputFormat::Nagios)
        throw UsageError{"--warning and --critical apply to --format nagios only"};
    if (*warningOption)
        options.thresholds.warning = rangeOf("--warning", warning);
    if (*criticalOption)
        options.thresholds.critical = rangeOf("--critical", critical);
    if (*handshakeOption)
        options.gameHandshake = handshakeOf(gameHandshake);
    if (*loginPortOption)
        options.places.loginPort = portOption("--login-port", loginPort);
    if (*gamePortOption)
        options.places.gamePort = portOption("--game-port", gamePort);
    return parsed;
}

} // namespace

// The single place where a UsageError is caught; other exceptions, such as a failed allocation,
// pass to the caller. With "--jobs 0" the exit code is 2, with "--format nagios --jobs 0" it is 3,
// and "--help" gives 0, or 3 beside the nagios format.
CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine commandLine;
    const bool nagios = asksForNagios(arguments);
    // A provisional format that serves help, version and errors. A successful parse replaces it
    // with the converted one.
    if (nagios)
        commandLine.format = OutputFormat::Nagios;
    // Monitoring plugins answer anything but a check with UNKNOWN.
    const int notChecked = nagios ? static_cast<int>(NagiosState::Unknown) : kAllAnswered;
    try {
        Parsed parsed = parse(arguments);
        if (parsed.help) {
            commandLine.out = helpText();
            commandLine.exitCode = notChecked;
        } else if (parsed.version) {
            commandLine.out = std::string("quellary-check ") + kFileVersion + "\n";
            commandLine.exitCode = notChecked;
        } else {
            commandLine.format = parsed.options.format;
            // Setting options is what tells the caller to run a check; on the other paths it stays
            // empty and the exit code counts.
            commandLine.options = std::move(parsed.options);
        }
    } catch (const UsageError& error) {
        commandLine.error = error.message;
        commandLine.exitCode = nagios ? static_cast<int>(NagiosState::Unknown) : kUsageError;
    }
    return commandLine;
}

namespace {

// The chronicles and their numbers, wrapped to the help's option column.
std::string wrappedChronicles()
{
    const std::string indent(30, ' ');
    const std::string words = chronicleListText();
    std::string text;
    // The 30 columns of indent plus the 16 characters of "(usual number): ". Change it together
    // with that line of helpText.
    std::size_t column = 46; // after "(usual number): "
    std::size_t start = 0;
    while (start < words.size()) {
        // Cuts after a comma that a space follows, so the comma stays with its entry and a space
        // inside an entry does not split it. The last entry runs to the end of the text.
        std::size_t end = words.find(", ", start);
        end = end == std::string::npos ? words.size() : end + 1;
        const std::string word = words.substr(start, end - start);
        // The 1 is the space before the word. At column 70 a word of 9 characters ends at 80 and
        // stays; one of 10 starts a new line. A word too long for any line still gets one, so the
        // loop ends.
        if (column + 1 + word.size() > 80) {
            text += "\n" + indent;
            column = indent.size();
        } else if (!text.empty()) {
            // The first word gets no space, because the help line before it already ends in one.
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        // Steps over the space after the comma. At the end of the text there is none, and start
        // reaches words.size(), which ends the loop.
        start = end + (end < words.size() ? 1 : 0);
    }
    return text;
}

// Which settings file the saved hosts come from: the rule, and the file of this very copy.
std::string settingsFileHelp()
{
    std::string text = "\nSettings file: quellary.ini beside this program";
    // An empty directory means that the installed-copy rule does not apply, and the sentence stops
    // after "beside this program".
    if (const auto bindir = installedBinDirectory(); !bindir.empty()) {
        text += ";\nfor a copy run from " + pathText(bindir) +
            ", where it is installed, $XDG_CONFIG_HOME/quellary/quellary.ini\n"
            "(~/.config/quellary/quellary.ini by default)";
    }
    text += ".\n";
    try {
        // The sentence is built whole before it is appended, so an exception from settingsFilePath
        // leaves no half line in the help.
        text += "This copy reads " + pathText(settingsFilePath()) + ".\n";
    } catch (const std::exception&) {
        // Told when the file is needed; the help stands without it.
    }
    return text;
}

} // namespace

std::string helpText()
{
    // The defaults (256 jobs, the time-outs, the ports) and the exit codes are typed into the text
    // and do not follow the code. Whoever changes CompanionOptions, its limits or exit_codes.h has
    // to change them here too.
    return "Usage: quellary-check [OPTION]... [--] [HOST]...\n"
           "Checks whether the Lineage II login server (port 2106) and game server (port 7777)\n"
           "of each HOST answer, and prints the same log as the Quellary window.\n"
           "Without HOST and --hosts-file, checks every host of the server list in the settings\n"
           "file (below). The settings file is never written.\n"
           "\n"
           "  -f, --hosts-file FILE       also check the hosts of FILE, one a line ('-' reads\n"
           "                              standard input); blank lines and lines starting with '#'\n"
           "                              are skipped, and a host given again is checked once\n"
           "                                quellary-check -f hosts.txt\n"
           "  -j, --jobs N                hosts checked at once (default 256)\n"
           "                                quellary-check -j 32 -f hosts.txt\n"
           "      --connect-timeout SECONDS\n"
           "                              time to resolve and connect, per server (default 21)\n"
           "                                quellary-check --connect-timeout 3 10.0.0.5\n"
           "      --read-timeout SECONDS  time to read the whole greeting, and with --game-handshake\n"
           "                              the game server's answer (default 10)\n"
           "                                quellary-check --read-timeout 2.5 10.0.0.5\n"
           "      --format FORMAT         text: the log of each host, in input order (the default);\n"
           "                              jsonl: one JSON object per host, in input order;\n"
           "                              nagios: a monitoring plugin's status line and performance data;\n"
           "                              prometheus: metrics for the node exporter's textfile collector\n"
           "                                quellary-check --format jsonl -f hosts.txt\n"
           "  -w, --warning SECONDS       nagios: WARNING when a host's check takes longer; also a\n"
           "                              range [@][start:][end], as monitoring plugins take it\n"
           "                                quellary-check --format nagios -w 2 10.0.0.5\n"
           "  -c, --critical SECONDS      nagios: CRITICAL when a host's check takes longer, or a range\n"
           "                                quellary-check --format nagios -w 2 -c 5 10.0.0.5\n"
           "      --game-handshake CHRONICLE[:PROTOCOL]\n"
           "                              on the game server's one connection, send the first packet\n"
           "                              of a CHRONICLE client and read the answer: only a game\n"
           "                              server that accepts it is healthy; a proxy or a blocking\n"
           "                              filter that accepts and closes is not. PROTOCOL replaces\n"
           "                              the chronicle's usual number. Without it nothing is sent.\n"
           "                              Use it on your own server, or one whose operator agrees:\n"
           "                              some servers log a refused number as a warning. Chronicles\n"
           "                              (usual number): " + wrappedChronicles() + "\n"
           "                                quellary-check --game-handshake interlude:744 10.0.0.5\n"
           "      --login-port PORT       the login servers' port (default 2106)\n"
           "                                quellary-check --login-port 2107 10.0.0.5\n"
           "      --game-port PORT        the game servers' port (default 7777); a port other than\n"
           "                              the usual one is named in the text log\n"
           "                                quellary-check --game-port 7778 10.0.0.5\n"
           "  -h, --help                  show this text\n"
           "                                quellary-check --help\n"
           "      --version               show the version\n"
           "                                quellary-check --version\n"
           "\n"
           "Exit status: 0 when every server answered, 1 when a probe failed, 2 on a usage error,\n"
           "3 when the check could not be done (no memory, threads or files left; the output could\n"
           "not be written). With --format nagios: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (usage\n"
           "errors, help and version included). With --game-handshake, a game server that answers\n"
           "but not for the chronicle counts as answered, with a warning (nagios: WARNING); one that\n"
           "accepts the connection without answering is a failed probe.\n" +
        settingsFileHelp();
}

} // namespace quellary
