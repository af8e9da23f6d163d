// Runs quellary-check as a user would, against loopback fake servers.

#include "tests/support/fake_server.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/perfdata_grammar.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace quellary {
namespace {

namespace fs = std::filesystem;
using testkit::FakeServer;
using testkit::ScratchFolder;
using namespace std::chrono_literals;

using Finished = testkit::ProgramRun;
using testkit::linesOf;

// Starts the real check program as a child process against fake servers on loopback addresses and
// compares its standard output, standard error and exit code with what a user should see. The
// tests cover where hosts come from (arguments, a hosts file, standard input, the saved list), the
// output formats, other ports and wrong input. Fake servers are started before the run and stay up
// until the checks are done; an address without one refuses the connection and plays the host that
// is down. Tests that depend on quellary.ini copy the program into a scratch folder first, because
// the settings file is looked for beside it.
Finished runCompanion(const fs::path& program, const std::vector<std::string>& arguments,
                      const fs::path& scratch)
{
    return testkit::runProgram(program, arguments, scratch);
}

// Runs the program where it was built, which suits tests that name their hosts or ask for no check
// at all. A test that leaves the hosts out needs the other overload with a copied program, or a
// settings file lying in the build folder could change its result.
Finished runCompanion(const std::vector<std::string>& arguments, const fs::path& scratch)
{
    return runCompanion(QUELLARY_CHECK_PROGRAM, arguments, scratch);
}

// The complete log of one host whose login server sends 03 AB 0C and whose game server accepts. It
// ends with the blank line that closes a host's block, so the logs of several hosts can simply be
// joined to get the expected output.
std::string exampleLog(const std::string& host)
{
    return "Checking status of the Lineage II server on host \"" + host +
        "\"\n"
        "\n"
        "Checking login server...\n"
        "Login server seems to be online\n"
        "Server replied with 3 bytes of data\n"
        "Data: 0x03 0xAB 0x0C\n"
        "\n"
        "Checking game server...\n"
        "Game server seems to be online\n"
        "\n";
}

TEST(Companion, PrintsTheLogOfAnAnsweringHostAndSucceeds)
{
    ScratchFolder scratch;
    FakeServer login("127.0.3.1", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.3.1", 7777, {});

    const Finished finished = runCompanion({"127.0.3.1"}, scratch.path());

    EXPECT_EQ(finished.out, exampleLog("127.0.3.1"));
    EXPECT_EQ(finished.err, "");
    EXPECT_EQ(finished.exitCode, 0);
    // Without a handshake asked for, the program only connects and listens; neither server may
    // receive a single byte.
    EXPECT_EQ(login.bytesReceived() + game.bytesReceived(), 0u);
}

TEST(Companion, RefusedLoginServerPrintsTheFailureAndExitsWithOne)
{
    ScratchFolder scratch;
    // Only the game server is started, so the connection to port 2106 is refused. The game server
    // must still be checked after that failure.
    FakeServer game("127.0.3.2", 7777, {});

    const Finished finished = runCompanion({"127.0.3.2"}, scratch.path());

    // 10061 is the Winsock number for a refused connection. The log is expected to show it on
    // every platform, not the system's own errno value.
    EXPECT_EQ(finished.out,
              "Checking status of the Lineage II server on host \"127.0.3.2\"\n"
              "\n"
              "Checking login server...\n"
              "Connection failed, login server offline or unreachable\n"
              "\n"
              "Error message:\n"
              "Socket Error # 10061\n"
              "Connection refused.\n"
              "\n"
              "Checking game server...\n"
              "Game server seems to be online\n"
              "\n");
    EXPECT_EQ(finished.exitCode, 1);
}

TEST(Companion, ChecksEveryHostInOrderAndFailsWhenAnyFails)
{
    ScratchFolder scratch;
    FakeServer login("127.0.3.3", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.3.3", 7777, {});

    // The middle host has no servers, and one failed host is enough for exit code 1. The repeated
    // argument is checked and printed again, unlike a repeat in a hosts file or in the saved list,
    // which is dropped.
    const Finished finished = runCompanion({"127.0.3.3", "127.0.3.4", "127.0.3.3"}, scratch.path());

    const std::string second = "Checking status of the Lineage II server on host \"127.0.3.4\"\n";
    ASSERT_NE(finished.out.find(second), std::string::npos);
    // The text before the second heading must be the first host's log and nothing more. The last
    // host's log is then compared from the end of the output, so the length of the failure in the
    // middle does not matter.
    EXPECT_EQ(finished.out.substr(0, finished.out.find(second)), exampleLog("127.0.3.3"));
    EXPECT_EQ(finished.out.substr(finished.out.size() - exampleLog("127.0.3.3").size()),
              exampleLog("127.0.3.3"));
    EXPECT_EQ(finished.exitCode, 1);
}

TEST(Companion, WithoutHostsChecksTheSavedListAndLeavesTheFileAlone)
{
    ScratchFolder scratch;
    const fs::path program = scratch.path() / fs::path(QUELLARY_CHECK_PROGRAM).filename();
    // The copy makes the scratch folder the program's own folder, so it finds the quellary.ini
    // written there and not one beside the built program.
    fs::copy_file(QUELLARY_CHECK_PROGRAM, program);
    // Count=3 covers all three entries, of which srv3 repeats srv1. The line ends are CRLF, and
    // the file is written and read back as bytes, so even a change of line ends would show in the
    // last comparison.
    const std::string settings =
        "[Servers]\r\nsrv1=127.0.3.5\r\nsrv2=127.0.3.6\r\nsrv3=127.0.3.5\r\nCount=3\r\n";
    std::ofstream(scratch.path() / "quellary.ini", std::ios::binary) << settings;
    FakeServer login5("127.0.3.5", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game5("127.0.3.5", 7777, {});
    FakeServer login6("127.0.3.6", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game6("127.0.3.6", 7777, {});

    const Finished finished = runCompanion(program, {}, scratch.path());

    // The repeated entry is one host of the list.
    EXPECT_EQ(finished.out, exampleLog("127.0.3.5") + exampleLog("127.0.3.6"));
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(testkit::readBytes(scratch.path() / "quellary.ini"), settings);
}

TEST(Companion, UsageErrors)
{
    ScratchFolder scratch;
    const fs::path program = scratch.path() / fs::path(QUELLARY_CHECK_PROGRAM).filename();
    fs::copy_file(QUELLARY_CHECK_PROGRAM, program);

    // No settings file exists yet, so there is no list to fall back on. That is a usage error with
    // exit code 2, and the program must not create the file while looking for it.
    const Finished noList = runCompanion(program, {}, scratch.path());
    EXPECT_EQ(noList.exitCode, 2);
    EXPECT_EQ(noList.out, "");
    EXPECT_NE(noList.err.find("server list"), std::string::npos) << noList.err;
    EXPECT_FALSE(fs::exists(scratch.path() / "quellary.ini"));

    // The message has to name the argument that was not understood, so that the user can find the
    // typing error.
    const Finished unknown = runCompanion(program, {"--frobnicate"}, scratch.path());
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("--frobnicate"), std::string::npos) << unknown.err;
}

// Without hosts, a settings file that cannot serve is named with the reason, not taken for an
// empty list.
TEST(Companion, WithoutHostsSaysWhyTheSettingsFileCannotServe)
{
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; the path
        // they work on comes in as the argument.
        void (*prepare)(const fs::path& file);
        // Empty for the case where the file can be read but lists no server. The expected message
        // is then the one about an empty list instead of a reason.
        std::string says;
    } cases[] = {
        {"folder", [](const fs::path& file) { fs::create_directory(file); }, "is a folder"},
        {"too large",
         [](const fs::path& file) {
             // The content is a valid list, so only the size can be the reason for the refusal.
             // The stream is a temporary and closes here, before the file is stretched.
             std::ofstream(file, std::ios::binary) << "[Servers]\r\nsrv1=127.0.3.7\r\nCount=1\r\n";
             // One byte over the limit: 16 * 1024 * 1024 + 1 is 16777217 bytes.
             fs::resize_file(file, 16 * 1024 * 1024 + 1);
         },
         "is larger than 16 MiB"},
        {"UTF-16 big-endian",
         [](const fs::path& file) { std::ofstream(file, std::ios::binary) << std::string("\xFE\xFF\0[", 4); },
         "is not in a text form that can be read"},
        {"no list", [](const fs::path& file) { std::ofstream(file, std::ios::binary) << "[Servers]\r\n"; },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since one case makes quellary.ini a folder and the others
        // make it a file.
        ScratchFolder scratch;
        const fs::path program = scratch.path() / fs::path(QUELLARY_CHECK_PROGRAM).filename();
        fs::copy_file(QUELLARY_CHECK_PROGRAM, program);
        const fs::path settings = scratch.path() / "quellary.ini";
        c.prepare(settings);

        const Finished finished = runCompanion(program, {}, scratch.path());

        // The whole message is compared, with the full path of the settings file, so that a user
        // with several copies of the program can tell which file is meant.
        const std::string expected = c.says.empty()
            ? "quellary-check: no HOST given and the server list in " + settings.string() + " is empty\n"
            : "quellary-check: no HOST given and the settings file " + settings.string() + " " + c.says +
                "\n";
        EXPECT_EQ(finished.err, expected);
        EXPECT_EQ(finished.exitCode, 2);
        EXPECT_EQ(finished.out, "");
    }
}

TEST(Companion, HelpAndVersion)
{
    ScratchFolder scratch;
    const Finished version = runCompanion({"--version"}, scratch.path());
    EXPECT_EQ(version.out, "quellary-check 1.0.0.19\n");
    EXPECT_EQ(version.exitCode, 0);

    const Finished help = runCompanion({"--help"}, scratch.path());
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: quellary-check", 0), 0u) << help.out;
    EXPECT_EQ(help.exitCode, 0);
}

// The "Checking status" headings of a text output, in order: one per host checked.
std::vector<std::string> checkedHosts(const std::string& out)
{
    // The heading ends with the opening quote, so the host name is what follows it up to the next
    // quote.
    const std::string heading = "Checking status of the Lineage II server on host \"";
    std::vector<std::string> hosts;
    // The search goes on one character after the last match. Each heading is found once, and a
    // host printed twice is listed twice.
    for (std::size_t at = out.find(heading); at != std::string::npos; at = out.find(heading, at + 1)) {
        const std::size_t start = at + heading.size();
        hosts.push_back(out.substr(start, out.find('"', start) - start));
    }
    return hosts;
}

// Binary mode keeps CRLF and a missing last line break just as the test wrote them. The stream
// closes before the return, so a program started afterwards sees the complete file; the path is
// handed back for use in the same expression.
fs::path writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(Companion, HostsFileInInputOrderWithRepeatsAndCommentsSkipped)
{
    ScratchFolder scratch;
    // The first host answers slowest: its greeting comes a byte at a time.
    FakeServer login1("127.0.61.1", 2106, {.send = {0x03, 0xAB, 0x0C}, .pauseBetweenBytes = 100ms});
    FakeServer game1("127.0.61.1", 7777, {});
    FakeServer game2("127.0.61.2", 7777, {});
    // Mixes what a hand-edited list may hold: CRLF and LF line ends, a blank line, comments,
    // spaces and a tab around a name, repeats, and a last line without a line break.
    const fs::path hosts = writeFile(scratch.path() / "hosts.txt",
                                     "# servers\r\n"
                                     "127.0.61.1\r\n"
                                     "\r\n"
                                     "  127.0.61.3\t\n"
                                     "127.0.61.1\n"
                                     "127.0.61.2\n"
                                     "# again\n"
                                     "127.0.61.3");

    const Finished finished = runCompanion({"127.0.61.2", "-f", hosts.string(), "-j", "8"}, scratch.path());

    EXPECT_EQ(checkedHosts(finished.out),
              (std::vector<std::string>{"127.0.61.2", "127.0.61.1", "127.0.61.3"}));
    const std::size_t first = finished.out.find("host \"127.0.61.1\"");
    ASSERT_NE(first, std::string::npos);
    // The match begins at the word host, so the start of the log lies 44 characters earlier, the
    // length of the heading's text before that word. The host's block must also be whole, with no
    // line of another host mixed in.
    EXPECT_EQ(finished.out.substr(first - std::string("Checking status of the Lineage II server on ").size(),
                                  exampleLog("127.0.61.1").size()),
              exampleLog("127.0.61.1"));
    EXPECT_EQ(finished.err, "");
    EXPECT_EQ(finished.exitCode, 1);
}

TEST(Companion, HostsFromStandardInput)
{
    ScratchFolder scratch;
    FakeServer login("127.0.61.7", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.61.7", 7777, {});
    const fs::path input = writeFile(scratch.path() / "input.txt", "# from a pipe\n127.0.61.7\n127.0.61.7\n");

    // A single dash as the file name means standard input, which is fed from the file here.
    // Comments and repeats are skipped as in a named file, so the host is printed once.
    const Finished finished = testkit::runProgram(QUELLARY_CHECK_PROGRAM, {"-f", "-"}, scratch.path(), input);

    EXPECT_EQ(finished.out, exampleLog("127.0.61.7"));
    EXPECT_EQ(finished.err, "");
    EXPECT_EQ(finished.exitCode, 0);
}

TEST(Companion, JsonLinesReportEachGreetingsFormAndRevision)
{
    ScratchFolder scratch;
    struct Server {
        const char* address;
        const char* fixture;
        const char* form;
        // The revision is written in hexadecimal here, but it arrives as a JSON number: 0xC621 is
        // 50721.
        int revision;
    };
    const std::vector<Server> servers = {
        {"127.0.61.4", "login-greeting-186.hex", "encrypted", 0xC621},
        {"127.0.61.5", "login-greeting-159.hex", "plain", 0xC621},
        {"127.0.61.6", "login-greeting-11.hex", "short", 0x785A},
    };
    // Holding pointers means that a growing vector does not move a server that is already running.
    // The vector lives to the end of the test, so the servers stay up during the run.
    std::vector<std::unique_ptr<FakeServer>> running;
    std::string hostsFile;
    for (const Server& server : servers) {
        running.push_back(std::make_unique<FakeServer>(
            server.address, 2106,
            testkit::FakeServerScript{.send = testkit::capturedGreeting(server.fixture)}));
        running.push_back(std::make_unique<FakeServer>(server.address, 7777, testkit::FakeServerScript{}));
        hostsFile += std::string(server.address) + "\n";
    }
    const fs::path hosts = writeFile(scratch.path() / "hosts.txt", hostsFile);

    const Finished finished = runCompanion({"-f", hosts.string(), "--format", "jsonl"}, scratch.path());

    const std::vector<std::string> lines = linesOf(finished.out);
    ASSERT_EQ(lines.size(), servers.size()) << finished.out;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        const nlohmann::json line = nlohmann::json::parse(lines[i]);
        const std::vector<std::uint8_t> greeting = testkit::capturedGreeting(servers[i].fixture);
        EXPECT_EQ(line["host"], servers[i].address);
        EXPECT_EQ(line["address"], servers[i].address);
        EXPECT_EQ(line["ok"], true);
        EXPECT_EQ(line["login"]["state"], "answered");
        // A greeting opens with its own length, low byte first, so its first byte equals the
        // number of bytes received. This holds only for greetings shorter than 256 bytes; a longer
        // fixture would need both length bytes.
        EXPECT_EQ(line["login"]["bytes"], greeting.front());
        // The hex text is turned back into bytes before it is compared, so the check does not
        // depend on the case of the digits.
        EXPECT_EQ(testkit::bytesFromHex(line["login"]["data"]), greeting);
        EXPECT_EQ(line["login"]["greeting"]["form"], servers[i].form) << servers[i].fixture;
        EXPECT_EQ(line["login"]["greeting"]["revision"], servers[i].revision) << servers[i].fixture;
        EXPECT_TRUE(line["login"]["connect_s"].is_number());
        EXPECT_TRUE(line["game"]["connect_s"].is_number());
    }
    EXPECT_EQ(finished.err, "");
    EXPECT_EQ(finished.exitCode, 0);
}

TEST(Companion, OtherPortsAreCheckedAndNamedOnlyWhenTheyDiffer)
{
    ScratchFolder scratch;
    // Servers on the usual ports answer otherwise, and must see nothing.
    FakeServer usualLogin("127.0.92.1", 2106, {.send = {0x03, 0x11, 0x22}});
    FakeServer usualGame("127.0.92.1", 7777, {});
    FakeServer login("127.0.92.1", 12106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.92.1", 17777, {});
    struct Case {
        // Both spellings of an option, the value as a separate argument and the value after an
        // equals sign, must give the same result.
        std::vector<std::string> ports;
        std::string loginLine;
        std::string gameLine;
    };
    const std::vector<Case> cases = {
        {{"--login-port", "12106", "--game-port", "17777"},
         "Checking login server on port 12106...",
         "Checking game server on port 17777..."},
        {{"--login-port=12106", "--game-port=17777"},
         "Checking login server on port 12106...",
         "Checking game server on port 17777..."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.ports;
        arguments.push_back("127.0.92.1");
        const Finished finished = runCompanion(arguments, scratch.path());
        std::string expected = exampleLog("127.0.92.1");
        // 24 is the length of the usual login line and 23 that of the game line below, dots
        // included. Only those two lines name a port; the rest of the log must stay the same.
        expected.replace(expected.find("Checking login server..."), 24, c.loginLine);
        expected.replace(expected.find("Checking game server..."), 23, c.gameLine);
        EXPECT_EQ(finished.out, expected);
        EXPECT_EQ(finished.exitCode, 0);
    }
    // Two cases were run, and each makes one connection per server.
    EXPECT_EQ(login.connectionsAccepted(), 2);
    EXPECT_EQ(game.connectionsAccepted(), 2);

    // Only the game port given: the login line stays as it is, and a closed port fails the game probe.
    const Finished gameOnly = runCompanion({"--game-port", "17778", "127.0.92.1"}, scratch.path());
    EXPECT_NE(gameOnly.out.find("\nChecking login server...\nLogin server seems to be online\n"
                                "Server replied with 3 bytes of data\nData: 0x03 0x11 0x22\n"),
              std::string::npos)
        << gameOnly.out;
    EXPECT_NE(gameOnly.out.find("\nChecking game server on port 17778...\n"
                                "Connection failed, game server offline or unreachable\n"),
              std::string::npos)
        << gameOnly.out;
    EXPECT_EQ(gameOnly.exitCode, 1);
    // The one connection comes from the run that gave only a game port and so used the usual login
    // port. The usual game port was replaced in every run and must have seen none.
    EXPECT_EQ(usualLogin.connectionsAccepted(), 1);
    EXPECT_EQ(usualGame.connectionsAccepted(), 0);

    const Finished jsonl =
        runCompanion({"--format", "jsonl", "--login-port", "12106", "--game-port", "17777", "127.0.92.1"},
                     scratch.path());
    const nlohmann::json line = nlohmann::json::parse(jsonl.out);
    EXPECT_EQ(line["login"]["port"], 12106);
    EXPECT_EQ(line["game"]["port"], 17777);
    EXPECT_EQ(line["login"]["data"], "03ab0c");
    EXPECT_FALSE(line["game"].contains("host"));
    EXPECT_EQ(jsonl.exitCode, 0);
    // Still 1: the jsonl run with both ports given did not touch the usual login server.
    EXPECT_EQ(usualLogin.connectionsAccepted(), 1);
}

TEST(Companion, NagiosStatesAndExitCodes)
{
    ScratchFolder scratch;
    FakeServer login("127.0.61.8", 2106, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.61.8", 7777, {});
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string firstLineStart;
    };
    const std::vector<Case> cases = {
        {{"127.0.61.8"}, 0, "QUELLARY OK - 127.0.61.8: both servers answered in "},
        // Any duration breaches a range of 0 to 0.
        {{"-w", "0", "127.0.61.8"}, 1, "QUELLARY WARNING - 127.0.61.8: both servers answered in "},
        {{"-w", "0", "-c", "0", "127.0.61.8"},
         2,
         "QUELLARY CRITICAL - 127.0.61.8: both servers answered in "},
        {{"127.0.61.8", "127.0.61.9"}, 2, "QUELLARY CRITICAL - 2 hosts: 1 OK, 0 WARNING, 1 CRITICAL | "},
    };
    for (const Case& c : cases) {
        // The format comes first and the arguments of the case follow, so a case lists only what
        // sets it apart.
        std::vector<std::string> arguments = {"--format", "nagios"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Finished finished = runCompanion(arguments, scratch.path());
        const std::string shown = ::testing::PrintToString(arguments);
        EXPECT_EQ(finished.exitCode, c.exitCode) << shown << finished.out;
        const std::vector<std::string> lines = linesOf(finished.out);
        ASSERT_FALSE(lines.empty()) << shown;
        EXPECT_TRUE(lines[0].starts_with(c.firstLineStart)) << lines[0];
        // Text for people stands before the bar and performance data after it. A monitoring system
        // parses the second part, so it is checked against the grammar and not only for being
        // there.
        const std::size_t bar = lines[0].find(" | ");
        ASSERT_NE(bar, std::string::npos) << lines[0];
        EXPECT_TRUE(testkit::isPerformanceData(lines[0].substr(bar + 3))) << lines[0];
        EXPECT_EQ(finished.err, "") << shown;
    }
}

TEST(Companion, PrometheusOutputPassesPromtool)
{
    // Asked before anything is started, as this test is mainly about what promtool says.
    if (std::string(QUELLARY_PROMTOOL).empty())
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
    ScratchFolder scratch;
    FakeServer login("127.0.61.10", 2106, {.send = testkit::capturedGreeting("login-greeting-186.hex")});
    FakeServer game("127.0.61.10", 7777, {});

    const Finished finished =
        runCompanion({"--format", "prometheus", "127.0.61.10", "127.0.61.11"}, scratch.path());
    const fs::path exposition = writeFile(scratch.path() / "quellary.prom", finished.out);
    const Finished promtool =
        testkit::runProgram(QUELLARY_PROMTOOL, {"check", "metrics"}, scratch.path(), exposition);

    // The second host has no servers, so the run as a whole fails although the output is complete
    // and holds both hosts.
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_EQ(finished.err, "");
    EXPECT_NE(finished.out.find("\nprobe_success{host=\"127.0.61.10\"} 1\n"), std::string::npos)
        << finished.out;
    EXPECT_NE(finished.out.find("\nprobe_success{host=\"127.0.61.11\"} 0\n"), std::string::npos);
    // The revision is printed in decimal: 0xC621 from the captured greeting is 50721.
    EXPECT_NE(finished.out.find("\nquellary_protocol_revision{host=\"127.0.61.10\"} 50721\n"),
              std::string::npos);
    EXPECT_EQ(promtool.exitCode, 0) << promtool.out << promtool.err;
    // Silence is required besides exit code 0, so a mere remark from promtool about the metrics
    // fails the test too.
    EXPECT_EQ(promtool.out + promtool.err, "");
}

// Each wrong input: one line on standard error, nothing on standard output (but the UNKNOWN
// line of the nagios format), the usage exit code, and no settings file written.
TEST(Companion, BadInputGivesOneLineAndTheUsageExitCode)
{
    ScratchFolder scratch;
    // Run from a copy, so that the check at the end can tell whether any of these runs wrote a
    // settings file beside the program.
    const fs::path program = scratch.path() / fs::path(QUELLARY_CHECK_PROGRAM).filename();
    fs::copy_file(QUELLARY_CHECK_PROGRAM, program);
    // A valid hosts file, so that in the case that uses it only the --warning value is wrong.
    const std::string hosts = writeFile(scratch.path() / "hosts.txt", "127.0.62.250\n").string();
    // The long line has 2048 characters, one more than the 2047 allowed. It stands second, after a
    // comment, which shows that skipped lines count too when the message says long.txt:2.
    const std::string longLine =
        writeFile(scratch.path() / "long.txt", "# a host name\n" + std::string(2048, 'a') + "\n").string();
    // Holds the escape character 0x1B. The message must give its number in place of the raw
    // character, which a terminal would act on.
    const std::string control = writeFile(scratch.path() / "control.txt", "a\x1b[2J\n").string();
    const std::string empty = writeFile(scratch.path() / "empty.txt", "# nothing\n\n").string();
    const std::string missing = (scratch.path() / "missing.txt").string();
    struct Case {
        std::vector<std::string> arguments;
        // 2 is the usage error of the other formats. With nagios the same mistake gives 3, which
        // means UNKNOWN there; 2 would be read as CRITICAL and report a server as down.
        int exitCode;
        std::string says;
    };
    // Covers unreadable files, bad lines in a file, option values that are out of range or not
    // numbers, and a HOST with a line break in it, which would otherwise put a line of its own
    // into the log.
    const std::vector<Case> cases = {
        {{"-f", missing}, 2, "cannot read the hosts file " + missing + ": "},
        {{"-f", scratch.path().string()}, 2, "cannot read the hosts file " + scratch.path().string() + ": "},
        {{"-f", longLine}, 2, "long.txt:2: line longer than 2047 characters"},
        {{"-f", control}, 2, "control.txt:1: host holds a control character (0x1B)"},
        {{"-f", empty}, 2, "no host to check: " + empty + " holds none"},
        {{"-j", "0", "127.0.62.250"}, 2, "--jobs"},
        {{"--jobs", "many", "127.0.62.250"}, 2, "--jobs"},
        {{"--connect-timeout", "0", "127.0.62.250"}, 2, "--connect-timeout"},
        {{"--read-timeout", "soon", "127.0.62.250"}, 2, "--read-timeout"},
        {{"--format", "xml", "127.0.62.250"}, 2, "--format"},
        {{"127.0.62.250\r\nChecking login server..."}, 2, "HOST 1 holds a control character (0x0D)"},
        {{"-f", hosts, "--format", "nagios", "-w", "fast"}, 3, "--warning"},
        {{"--format", "nagios", "-f", longLine}, 3, "line longer than 2047 characters"},
        {{"--format", "nagios", "-f", missing}, 3, "cannot read the hosts file"},
    };
    for (const Case& c : cases) {
        const Finished finished = runCompanion(program, c.arguments, scratch.path());
        const std::string shown = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(finished.exitCode, c.exitCode) << shown;
        EXPECT_NE(finished.err.find(c.says), std::string::npos) << shown << ": " << finished.err;
        EXPECT_TRUE(finished.err.starts_with("quellary-check: ")) << shown << ": " << finished.err;
        // Holds even for arguments that contain line breaks themselves, so a script can treat the
        // message as a single line.
        EXPECT_EQ(linesOf(finished.err).size(), 1u) << shown << ": " << finished.err;
        // A monitoring system reads standard output, so with nagios the problem has to be told
        // there as well as on standard error.
        if (c.exitCode == 3)
            EXPECT_TRUE(finished.out.starts_with("QUELLARY UNKNOWN - ")) << shown << ": " << finished.out;
        else
            EXPECT_EQ(finished.out, "") << shown;
    }
    EXPECT_FALSE(fs::exists(scratch.path() / "quellary.ini"));
}

} // namespace
} // namespace quellary
