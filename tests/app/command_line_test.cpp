// The companion's command line: what each argument list runs, or which error it gives.

#include "app/companion/command_line.h"
#include "serverlist/path_text.h"
#include "serverlist/settings_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellary {
namespace {

using Arguments = std::vector<std::string>;

// One row of the accepted command lines. The defaults are what the parser is expected to give when
// an option is absent, so a row names just its arguments and the fields they change, and still has
// the rest checked against the defaults. The designated initializers in the table must follow the
// order of the fields here, or the table does not compile.
struct GoodCase {
    Arguments arguments{};
    std::vector<std::string> hosts{};
    // No value means that no file was asked for. A "-" is expected back as the plain text "-", not
    // as none.
    std::optional<std::string> hostsFile{};
    // The table takes this up to 100000; 100001 stands among the bad arguments as the first value
    // past the range.
    std::size_t jobs = 256;
    // Options take seconds, but the limits are compared in milliseconds: "2.5" must give 2500, and
    // the longest accepted value, "86400", must give 86400000.
    long long connectMs = 21000;
    // A positive time must not shrink to zero: "0.0001" seconds is 0.1 ms and is expected as 1. A
    // plain "0.0" is an error instead, see the bad arguments.
    long long readMs = 10000;
    OutputFormat format = OutputFormat::Text;
    std::string warning{}; // range text, empty for none
    std::string critical{};
    std::uint16_t loginPort = 2106;
    std::uint16_t gamePort = 7777;
};

TEST(CommandLine, GoodArgumentsGiveTheirOptions)
{
    // The first row pins the defaults alone. The host rows fix what counts as a host: everything
    // after "--" even when it looks like an option, a lone "-", an empty argument, and a repeated
    // name, which is kept twice and in order.
    const std::vector<GoodCase> cases = {
        {.arguments = {}},
        {.arguments = {"10.0.0.5", "game.example"}, .hosts = {"10.0.0.5", "game.example"}},
        {.arguments = {"a", "a"}, .hosts = {"a", "a"}},
        {.arguments = {"--", "-x", "--help"}, .hosts = {"-x", "--help"}},
        {.arguments = {"-"}, .hosts = {"-"}},
        {.arguments = {""}, .hosts = {""}},
        {.arguments = {"-f", "hosts.txt"}, .hostsFile = "hosts.txt"},
        {.arguments = {"--hosts-file=-", "h"}, .hosts = {"h"}, .hostsFile = "-"},
        {.arguments = {"-j", "32"}, .jobs = 32},
        {.arguments = {"--jobs", "100000"}, .jobs = 100000},
        {.arguments = {"--connect-timeout", "2.5"}, .connectMs = 2500},
        {.arguments = {"--connect-timeout", "86400"}, .connectMs = 86400000},
        {.arguments = {"--read-timeout", "0.0001"}, .readMs = 1},
        {.arguments = {"--read-timeout=3"}, .readMs = 3000},
        {.arguments = {"--format", "text"}, .format = OutputFormat::Text},
        {.arguments = {"--format", "jsonl"}, .format = OutputFormat::Jsonl},
        {.arguments = {"--format=prometheus"}, .format = OutputFormat::Prometheus},
        {.arguments = {"--format", "nagios", "-w", "2", "-c", "5.5"},
         .format = OutputFormat::Nagios,
         .warning = "2",
         .critical = "5.5"},
        {.arguments = {"--format", "nagios", "--critical", "@1:2"},
         .format = OutputFormat::Nagios,
         .critical = "@1:2"},
        {.arguments = {"--login-port", "2107"}, .loginPort = 2107},
        {.arguments = {"--game-port=1"}, .gamePort = 1},
        {.arguments = {"--login-port", "65535", "--game-port", "7778", "h"},
         .hosts = {"h"},
         .loginPort = 65535,
         .gamePort = 7778},
    };
    for (const GoodCase& c : cases) {
        // The rows share one test, so each message carries the argument list to tell which row
        // failed.
        const std::string shown = ::testing::PrintToString(c.arguments);
        const CommandLine line = parseCommandLine(c.arguments);
        // An assertion rather than an expectation, because the options are dereferenced below; a
        // row that fails here ends the test, and the rows after it are not run.
        ASSERT_TRUE(line.options) << shown << ": " << line.error;
        EXPECT_EQ(line.error, "") << shown;
        const CompanionOptions& options = *line.options;
        EXPECT_EQ(options.hosts, c.hosts) << shown;
        EXPECT_EQ(options.hostsFile, c.hostsFile) << shown;
        EXPECT_EQ(options.jobs, c.jobs) << shown;
        EXPECT_EQ(options.limits.connectTimeout.count(), c.connectMs) << shown;
        EXPECT_EQ(options.limits.readTimeout.count(), c.readMs) << shown;
        EXPECT_EQ(options.format, c.format) << shown;
        // Thresholds are compared by the text they were given as, such as "@1:2", not by the
        // parsed range. An absent threshold is shown as empty text, which matches the default of
        // the row.
        EXPECT_EQ(options.thresholds.warning ? options.thresholds.warning->text : "", c.warning) << shown;
        EXPECT_EQ(options.thresholds.critical ? options.thresholds.critical->text : "", c.critical) << shown;
        EXPECT_EQ(options.places.loginPort, c.loginPort) << shown;
        EXPECT_EQ(options.places.gamePort, c.gamePort) << shown;
        // No row sets a game host, so it must stay empty even when the ports are changed.
        EXPECT_EQ(options.places.gameHost, "") << shown;
    }
}

// One row of the refused command lines, filled by position: arguments, exit code, then a part of
// the message.
struct BadCase {
    Arguments arguments;
    // 2 for a usage error, but 3 once the nagios format is asked for, even if the faulty argument
    // comes before it, as in "--jobs 0 --format=nagios".
    int exitCode;
    std::string errorPart; // the error names what is wrong
};

TEST(CommandLine, BadArgumentsGiveOneLineNamingTheFault)
{
    // The number rows cover forms that common conversion functions would let through in part or
    // whole: a sign, "0x10", "1e3", "nan", "inf", a trailing letter, a leading blank, and a digit
    // string too long for 64 bits. An option given twice is refused too, and a short option is
    // reported by its long name: "-j" gives "--jobs".
    const std::vector<BadCase> cases = {
        {{"--frobnicate"}, 2, "--frobnicate"},
        {{"-x"}, 2, "-x"},
        {{"-j"}, 2, "--jobs"},
        {{"-j", "0"}, 2, "--jobs: expected a whole number from 1 to 100000, got '0'"},
        {{"-j", "abc"}, 2, "--jobs"},
        {{"-j", "-3"}, 2, "--jobs"},
        {{"-j", "+3"}, 2, "--jobs"},
        {{"-j", "0x10"}, 2, "--jobs"},
        {{"-j", "1e3"}, 2, "--jobs"},
        {{"-j", "100001"}, 2, "--jobs"},
        {{"-j", "99999999999999999999999999"}, 2, "--jobs"},
        {{"-j", "3", "-j", "4"}, 2, "--jobs"},
        {{"-f", "a", "-f", "b"}, 2, "--hosts-file"},
        {{"--connect-timeout", "0"}, 2, "--connect-timeout: expected seconds greater than 0"},
        {{"--connect-timeout", "-1"}, 2, "--connect-timeout"},
        {{"--connect-timeout", "abc"}, 2, "--connect-timeout"},
        {{"--connect-timeout", "nan"}, 2, "--connect-timeout"},
        {{"--connect-timeout", "inf"}, 2, "--connect-timeout"},
        {{"--connect-timeout", "1e3"}, 2, "--connect-timeout"},
        {{"--connect-timeout", "2,5"}, 2, "--connect-timeout"},
        {{"--connect-timeout", "86401"}, 2, "--connect-timeout"},
        {{"--connect-timeout="}, 2, "--connect-timeout"},
        {{"--format=", "--jobs", "2"}, 2, "--format has an empty value"},
        {{"--read-timeout", "0.0"}, 2, "--read-timeout"},
        {{"--format", "xml"}, 2, "--format: expected text, jsonl, nagios or prometheus, got 'xml'"},
        {{"--format", "JSONL"}, 2, "--format"},
        {{"-w", "2"}, 2, "--warning and --critical apply to --format nagios only"},
        {{"--format", "jsonl", "-c", "2"}, 2, "--format nagios only"},
        {{"a\rb"}, 2, "HOST 1 holds a control character (0x0D)"},
        {{"ok", "a\nb"}, 2, "HOST 2 holds a control character (0x0A)"},
        {{"a\tb"}, 2, "(0x09)"},
        {{"a\x7f"}, 2, "(0x7F)"},
        {{"-f", "h", "--", "\x1b[2J"}, 2, "(0x1B)"},
        {{"--login-port", "0"}, 2, "--login-port: expected a port number from 1 to 65535, got '0'"},
        {{"--login-port", "65536"}, 2, "--login-port"},
        {{"--login-port", "-1"}, 2, "--login-port"},
        {{"--login-port", "21o6"}, 2, "--login-port"},
        {{"--login-port="}, 2, "--login-port"},
        {{"--game-port", "host:7777"}, 2, "--game-port: expected a port number"},
        {{"--game-port", " 7777"}, 2, "--game-port"},
        {{"--game-port", "7777", "--game-port", "7778"}, 2, "--game-port"},
        {{"--format", "nagios", "--game-port", "0"}, 3, "--game-port"},
        // In the nagios format every usage error is UNKNOWN.
        {{"--format", "nagios", "--jobs", "0"}, 3, "--jobs"},
        {{"--jobs", "0", "--format=nagios"}, 3, "--jobs"},
        {{"--format", "nagios", "--frobnicate"}, 3, "--frobnicate"},
        {{"--format", "nagios", "-w", "abc"}, 3, "--warning: expected seconds or a range"},
        {{"--format", "nagios", "-c", "10:5"}, 3, "--critical"},
        {{"--format", "nagios", "-c", ""}, 3, "--critical"},
        {{"--format", "nagios", "a\rb"}, 3, "control character"},
        // After "--" nothing is an option, so this asks for no format.
        {{"-j", "0", "--", "--format", "nagios"}, 2, "--jobs"},
    };
    for (const BadCase& c : cases) {
        const std::string shown = ::testing::PrintToString(c.arguments);
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_FALSE(line.options) << shown;
        EXPECT_EQ(line.exitCode, c.exitCode) << shown;
        // Only a part is matched, so the rest of a message can be reworded without touching the
        // table.
        EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << shown << ": " << line.error;
        // This matters most for the host "a\nb": the message has to give the character as its
        // code, 0x0A, since repeating it raw would split the line.
        EXPECT_EQ(line.error.find('\n'), std::string::npos) << shown << ": " << line.error;
        EXPECT_EQ(line.out, "") << shown;
    }
}

// Help and version give no options either, as errors do; the exit code and the filled output text
// tell them apart.
TEST(CommandLine, HelpAndVersion)
{
    const CommandLine help = parseCommandLine({"--help"});
    EXPECT_FALSE(help.options);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, helpText());
    // Help wins over a host given beside it, so nothing is checked.
    EXPECT_EQ(parseCommandLine({"-h", "10.0.0.5"}).out, helpText());

    const CommandLine version = parseCommandLine({"--version"});
    // The whole output is compared, line end included, so a new version number has to be entered
    // here as well.
    EXPECT_EQ(version.out, "quellary-check 1.0.0.19\n");
    EXPECT_EQ(version.exitCode, 0);

    // Monitoring plugins answer help and version with UNKNOWN.
    EXPECT_EQ(parseCommandLine({"--format", "nagios", "--help"}).exitCode, 3);
    EXPECT_EQ(parseCommandLine({"--format=nagios", "--version"}).exitCode, 3);
}

TEST(CommandLine, HelpShowsEveryOptionWithAnExample)
{
    // Each pair holds an option as the help lists it and a command line that uses it. The list is
    // kept by hand: an option added to the parser is covered only after it gets a pair here.
    const std::string help = helpText();
    const std::vector<std::pair<std::string, std::string>> options = {
        {"-f, --hosts-file FILE", "quellary-check -f hosts.txt"},
        {"-j, --jobs N", "quellary-check -j 32"},
        {"--connect-timeout SECONDS", "quellary-check --connect-timeout 3"},
        {"--read-timeout SECONDS", "quellary-check --read-timeout 2.5"},
        {"--format FORMAT", "quellary-check --format jsonl"},
        {"-w, --warning SECONDS", "quellary-check --format nagios -w 2"},
        {"-c, --critical SECONDS", "quellary-check --format nagios -w 2 -c 5"},
        {"--login-port PORT", "quellary-check --login-port 2107"},
        {"--game-port PORT", "quellary-check --game-port 7778"},
        {"-h, --help", "quellary-check --help"},
        {"--version", "quellary-check --version"},
    };
    for (const auto& [option, example] : options) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
        // The four blanks require the example to be set in from the margin, not merely mentioned
        // within a sentence.
        EXPECT_NE(help.find("    " + example), std::string::npos) << example;
    }
    // Which settings file the saved hosts come from differs between copies: the help names it.
    EXPECT_NE(help.find("This copy reads " + pathText(settingsFilePath()) + ".\n"), std::string::npos)
        << help;
    // The colon asks for an entry that explains the format; its name in a list of choices would
    // not be enough.
    for (const char* format : {"text", "jsonl", "nagios", "prometheus"})
        EXPECT_NE(help.find(std::string(format) + ":"), std::string::npos) << format;
}

} // namespace
} // namespace quellary
