// quellary-check --game-handshake as a user runs it, against loopback fake game servers.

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
using testkit::bytesFromHex;
using testkit::FakeServer;
using testkit::FakeServerScript;
using testkit::ScratchFolder;
using Then = FakeServerScript::Then;
using namespace std::chrono_literals;

// Runs the check program with --game-handshake against fake login and game servers on loopback
// addresses, then compares its output and exit code in the text, jsonl, nagios and prometheus
// formats. A test starts its fake hosts first, runs the program to its end and only then reads the
// captured output, so the hosts have to outlive the run. Two canned game server answers, one
// accepting and one refusing, feed most of the cases; an empty answer stands for a server that
// closes without a word. Tests use loopback addresses of their own, which keeps their listeners
// apart.
const std::vector<std::uint8_t> kGreeting{0x03, 0xAB, 0x0C};
// A key packet of 28 bytes. The first two bytes are the length, low byte first and counting
// themselves: 1c 00 is 28. The byte at offset 3 is the result byte, here 01, which the jsonl test
// expects back as result_byte 1. A changed field needs the length changed with it.
const std::string kAccepting = "1c00" "00" "01" "0102030405060708c8279301a16c3197" "01000000" "01000000";
// Laid out like the accepting packet, but 25 bytes long (19 00) and with 00 as the result byte at
// offset 3, which makes the program report a refusal.
const std::string kRefusing = "1900" "2e" "00" "0102030405060708" "01000000" "01000000" "01" "00000000";

testkit::ProgramRun runCheck(const std::vector<std::string>& arguments, const fs::path& scratch)
{
    return testkit::runProgram(QUELLARY_CHECK_PROGRAM, arguments, scratch);
}

// A login server and a game server on address; the game server answers the client's 7 bytes.
struct FakeHost {
    // The login server greets at once, whatever the game server does. With waitForTheClient the
    // game server holds its answer until 7 bytes have come, the full length of the handshake
    // packet; without it the count is 0 and the script goes on without waiting for the client.
    FakeHost(const std::string& address, const std::string& answerHex, Then then, bool waitForTheClient = true)
        : login(address, 2106, {.send = kGreeting})
        , game(address, 7777,
               FakeServerScript{bytesFromHex(answerHex), 0ms, 0ms, then, waitForTheClient ? 7u : 0u})
    {
    }
    FakeServer login;
    FakeServer game;
};

// Stops right after the game server's line and leaves out the blank line that ends a host's log,
// so that a test can put the handshake lines in between and add the final line break itself.
std::string logStart(const std::string& host)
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
        "Game server seems to be online\n";
}

// Compares the whole output, so an extra or missing line fails as well as a wrong one. A refusal
// still exits with 0 in the text format, since a game server did answer; only the silent close
// gives 1.
TEST(CompanionHandshake, TextLinesFollowTheGameServersLine)
{
    ScratchFolder scratch;
    struct Case {
        const char* address;
        const char* chronicle;
        std::string answer;
        Then then;
        std::string lines;
        int exitCode;
    };
    // The number after the colon replaces the chronicle's own: high-five:267 sends protocol 267,
    // while plain interlude sends 746.
    const std::vector<Case> cases = {
        {"127.0.78.1", "interlude", kAccepting, Then::Hold,
         "Handshake sent: interlude, protocol 746\n"
         "Game server answered: a key packet that accepts protocol 746\n"
         "Server replied with 28 bytes of data\n"
         "Data: 0x1C 0x00 0x00 0x01 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0xC8 0x27 0x93 0x01 0xA1 0x6C 0x31 "
         "0x97 0x01 0x00 0x00 0x00 0x01 0x00 0x00 0x00\n",
         0},
        {"127.0.78.2", "high-five:267", kRefusing, Then::Close,
         "Handshake sent: high-five, protocol 267\n"
         "A Lineage II game server answered, but not for this chronicle: a key packet that refuses protocol 267\n"
         "Warning: the chronicle or protocol number asked for is not this server's\n"
         "Server replied with 25 bytes of data\n"
         "Data: 0x19 0x00 0x2E 0x00 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x01 0x00 0x00 0x00 0x01 0x00 0x00 "
         "0x00 0x01 0x00 0x00 0x00 0x00\n",
         0},
        {"127.0.78.3", "interlude", "", Then::Close,
         "Handshake sent: interlude, protocol 746\n"
         "Game server accepted the connection but closed it without answering\n",
         1},
    };
    for (const Case& c : cases) {
        // Built anew for each case and gone at its end. The case with an empty answer must not
        // wait for the client, because there the server is meant to close unasked.
        FakeHost host(c.address, c.answer, c.then, !c.answer.empty());
        const testkit::ProgramRun run = runCheck({"--game-handshake", c.chronicle, c.address}, scratch.path());
        EXPECT_EQ(run.out, logStart(c.address) + c.lines + "\n") << c.address;
        EXPECT_EQ(run.err, "") << c.address;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.address;
        // One connection serves both the port check and the handshake; a second one would show
        // here as 2.
        EXPECT_EQ(host.game.connectionsAccepted(), 1) << c.address;
    }
}

TEST(CompanionHandshake, WithoutTheOptionTheLogAndTheWireStayAsTheyWere)
{
    ScratchFolder scratch;
    FakeHost host("127.0.78.4", kAccepting, Then::Hold);
    const testkit::ProgramRun run = runCheck({"127.0.78.4"}, scratch.path());
    EXPECT_EQ(run.out, logStart("127.0.78.4") + "\n");
    EXPECT_EQ(run.exitCode, 0);
    // The byte count is final only once the server has seen the connection close. Reading it
    // earlier could miss bytes still on their way and pass by luck.
    ASSERT_TRUE(host.game.waitForClosedConnections(1, 5s));
    EXPECT_EQ(host.game.bytesReceived(), 0u);
    const testkit::ProgramRun json = runCheck({"--format", "jsonl", "127.0.78.4"}, scratch.path());
    EXPECT_FALSE(nlohmann::json::parse(json.out)["game"].contains("handshake")) << json.out;
}

// Three hosts in one run give three lines in the order of the arguments: one accepts, one closes
// silently and one has no server at all. The last two make the exit code 1.
TEST(CompanionHandshake, JsonLinesCarryTheResultTheProtocolTheLengthAndTheResultByte)
{
    ScratchFolder scratch;
    FakeHost accepting("127.0.78.5", kAccepting, Then::Hold);
    FakeHost silent("127.0.78.6", "", Then::Close, false);
    const testkit::ProgramRun run = runCheck(
        {"--format", "jsonl", "--game-handshake", "interlude:744", "127.0.78.5", "127.0.78.6", "127.0.78.7"},
        scratch.path());
    const std::vector<std::string> lines = testkit::linesOf(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;

    const nlohmann::json first = nlohmann::json::parse(lines[0]);
    const nlohmann::json& handshake = first["game"]["handshake"];
    EXPECT_EQ(first["ok"], true);
    EXPECT_EQ(handshake["chronicle"], "interlude");
    EXPECT_EQ(handshake["protocol"], 744);
    // The 7 bytes sent: length 07 00, a zero byte, then the protocol number in four bytes, low
    // byte first. e8 02 00 00 is 0x2E8, which is 744.
    EXPECT_EQ(handshake["sent"], "070000e8020000");
    EXPECT_EQ(handshake["result"], "accepted");
    EXPECT_EQ(handshake["verdict"], "healthy");
    EXPECT_EQ(handshake["bytes"], 28);
    EXPECT_EQ(handshake["result_byte"], 1);
    EXPECT_EQ(handshake["data"], kAccepting);
    // The duration differs from run to run, so only its type is checked.
    EXPECT_TRUE(handshake["handshake_s"].is_number());

    const nlohmann::json second = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(second["ok"], false);
    EXPECT_EQ(second["game"]["state"], "closed");
    EXPECT_EQ(second["game"]["handshake"]["result"], "closed_silently");
    EXPECT_EQ(second["game"]["handshake"]["verdict"], "not_answered");
    EXPECT_TRUE(second["game"]["handshake"]["bytes"].is_null());

    // Nothing listens there: the handshake was asked for but never made.
    const nlohmann::json third = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(third["game"]["state"], "refused");
    EXPECT_TRUE(third["game"]["handshake"]["result"].is_null());
    EXPECT_EQ(third["game"]["handshake"]["protocol"], 744);
    EXPECT_EQ(run.exitCode, 1);
}

// A refusal is only a WARNING with exit code 1, as the server is up but the chronicle asked for is
// wrong. No answer at all is CRITICAL with exit code 2.
TEST(CompanionHandshake, NagiosWarnsOfTheWrongChronicleAndIsCriticalWithoutAnAnswer)
{
    ScratchFolder scratch;
    FakeHost accepting("127.0.78.8", kAccepting, Then::Hold);
    FakeHost refusing("127.0.78.9", kRefusing, Then::Close);
    FakeHost silent("127.0.78.10", "", Then::Close, false);
    struct Case {
        const char* chronicle;
        const char* address;
        int exitCode;
        std::string start;
    };
    // The first two expected starts stop before the measured time, which no test can know
    // beforehand.
    for (const Case& c : {
             Case{"interlude", "127.0.78.8", 0, "QUELLARY OK - 127.0.78.8: both servers answered in "},
             Case{"high-five", "127.0.78.9", 1, "QUELLARY WARNING - 127.0.78.9: both servers answered in "},
             Case{"interlude", "127.0.78.10", 2,
                  "QUELLARY CRITICAL - 127.0.78.10: login server answered, game server closed (Game server "
                  "accepted the connection but closed it without answering)"},
         }) {
        const testkit::ProgramRun run =
            runCheck({"--format", "nagios", "--game-handshake", c.chronicle, c.address}, scratch.path());
        const std::vector<std::string> lines = testkit::linesOf(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_TRUE(lines[0].starts_with(c.start)) << lines[0];
        EXPECT_EQ(run.exitCode, c.exitCode) << lines[0];
        const std::size_t bar = lines[0].find(" | ");
        ASSERT_NE(bar, std::string::npos);
        // Skips the three characters of the separator, so that only the performance data after it
        // goes to the grammar check.
        EXPECT_TRUE(testkit::isPerformanceData(lines[0].substr(bar + 3))) << lines[0];
        if (c.exitCode == 1) {
            EXPECT_NE(lines[0].find("not for this chronicle"), std::string::npos) << lines[0];
        }
    }
}

TEST(CompanionHandshake, PrometheusGainsTheResultAndPassesPromtool)
{
    ScratchFolder scratch;
    FakeHost accepting("127.0.78.11", kAccepting, Then::Hold);
    FakeHost refusing("127.0.78.12", kRefusing, Then::Close);
    // Both servers are asked as high-five. The first answers with the packet that was accepted for
    // interlude, and here it counts as other_generation instead.
    const testkit::ProgramRun run = runCheck(
        {"--format", "prometheus", "--game-handshake", "high-five", "127.0.78.11", "127.0.78.12"}, scratch.path());
    // An early-generation key packet to a High Five handshake, then a refusing one.
    EXPECT_NE(run.out.find("\nquellary_game_handshake_result{host=\"127.0.78.11\",result=\"other_generation\"} 1\n"),
              std::string::npos)
        << run.out;
    // The line break on each side ties the match to a whole line, so a value of 10 could not pass
    // for 1.
    EXPECT_NE(run.out.find("\nquellary_game_handshake_result{host=\"127.0.78.12\",result=\"refused\"} 1\n"),
              std::string::npos);
    // Results that did not occur are written too, with the value 0.
    EXPECT_NE(run.out.find("\nquellary_game_handshake_result{host=\"127.0.78.12\",result=\"accepted\"} 0\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("\nquellary_game_handshake_answer_bytes{host=\"127.0.78.12\"} 25\n"), std::string::npos);
    EXPECT_EQ(run.exitCode, 0);
    // Placed after the checks of the text itself, so those still count on a machine without
    // promtool.
    if (std::string(QUELLARY_PROMTOOL).empty())
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
    const fs::path exposition = scratch.path() / "quellary.prom";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // promtool gets it as standard input.
    std::ofstream(exposition, std::ios::binary) << run.out;
    const testkit::ProgramRun promtool =
        testkit::runProgram(QUELLARY_PROMTOOL, {"check", "metrics"}, scratch.path(), exposition);
    EXPECT_EQ(promtool.exitCode, 0) << promtool.out << promtool.err;
}

TEST(CompanionHandshake, AChronicleItDoesNotKnowIsAUsageErrorThatListsThem)
{
    ScratchFolder scratch;
    // An unknown name, then a known name with an empty, a negative and a non-numeric protocol
    // number. No server is started, as the arguments are refused before a check could begin.
    for (const char* wrong : {"kamael", "interlude:", "interlude:-1", "interlude:x"}) {
        const testkit::ProgramRun run = runCheck({"--game-handshake", wrong, "127.0.78.13"}, scratch.path());
        EXPECT_EQ(run.exitCode, 2) << wrong;
        EXPECT_EQ(run.out, "") << wrong;
        EXPECT_NE(run.err.find("--game-handshake"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("interlude (746)"), std::string::npos) << run.err;
    }
    // The opening parenthesis after the name ties the match to the list entry, which shows the
    // protocol number there, as in interlude (746).
    const testkit::ProgramRun help = runCheck({"--help"}, scratch.path());
    for (const char* name : {"c4", "interlude", "gracia-final", "epilogue", "freya", "high-five", "ertheia"})
        EXPECT_NE(help.out.find(std::string(name) + " ("), std::string::npos) << name;
}

} // namespace
} // namespace quellary
