// Login and game servers that misbehave: flooding after the greeting, dripping it, stalling,
// resetting, closing early, or not listening. Each run gives exactly its log lines, with short
// time limits; sends no byte to either server; touches no port of the host but 2106 and 7777;
// asks no resolver; and leaves the client fit for the next run, which logs a healthy host as
// healthy.
#include "app/window/status_run.h"
#include "check/tcp_client.h"
#include "tests/support/fake_resolver.h"
#include "tests/support/fake_server.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/quick_limits.h"
#include "tests/support/recording_run_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellary {
namespace {

using namespace std::chrono_literals;
using testkit::FakeResolver;
using testkit::FakeServer;
using testkit::FakeServerScript;
using testkit::RecordingRunHost;
using Then = FakeServerScript::Then;
using Lines = std::vector<std::string>;

// The pauses in the fault scripts are chosen against this limit, so changing it can turn a slow
// server into a failing one or the reverse.
constexpr auto kReadTimeout = 400ms;
constexpr auto kServerWait = 5s;
// Ports of the same host that a run must never touch.
constexpr std::uint16_t kOtherPorts[] = {2105, 2107, 7776, 7778};

// The first byte equals the greeting's own size of 3.
const std::vector<std::uint8_t> kShortGreeting = {3, 0xAB, 0x0C};

std::vector<std::uint8_t> capturedGreeting186()
{
    return testkit::capturedGreeting("login-greeting-186.hex");
}

// Adds filler behind the greeting: 8 megabytes are 8388608 bytes of 0xEE. The expected log counts
// the greeting alone, so a client that read on past its end would fail. With empty input the
// result is filler only, which is what the flooding game server sends.
std::vector<std::uint8_t> withTrailingMegabytes(std::vector<std::uint8_t> bytes, std::size_t megabytes)
{
    bytes.resize(bytes.size() + megabytes * 1024 * 1024, 0xEE);
    return bytes;
}

// Meant for counts up to the size of bytes; beyond that, resize would pad with zeros instead of
// cutting.
std::vector<std::uint8_t> firstBytes(std::vector<std::uint8_t> bytes, std::size_t count)
{
    bytes.resize(count);
    return bytes;
}

// "0x03 0xAB 0x0C", written out here rather than taken from the program.
std::string dumpOf(const std::vector<std::uint8_t>& greeting)
{
    std::string dump;
    for (const std::uint8_t byte : greeting) {
        char text[8];
        // The separator depends on whether anything is written yet, so there is no leading space.
        // A later byte takes five characters and the terminator, which fits the eight of text.
        std::snprintf(text, sizeof text, "%s0x%02X", dump.empty() ? "" : " ", byte);
        dump += text;
    }
    return dump;
}

Lines loginAnswered(const std::vector<std::uint8_t>& greeting)
{
    return {"Checking login server...", "Login server seems to be online",
            "Server replied with " + std::to_string(greeting.size()) + " bytes of data",
            "Data: " + dumpOf(greeting), ""};
}

// With connected set, the connection succeeded and the greeting then failed to arrive, so the log
// says "online" first and the failure after it. Refused connections leave that line out.
Lines loginFailed(bool connected, const Lines& message)
{
    Lines lines = {"Checking login server..."};
    if (connected)
        lines.push_back("Login server seems to be online");
    lines.insert(lines.end(),
                 {"Connection failed, login server offline or unreachable", "", "Error message:"});
    lines.insert(lines.end(), message.begin(), message.end());
    lines.push_back("");
    return lines;
}

Lines gameAnswered()
{
    return {"Checking game server...", "Game server seems to be online", ""};
}

// Has no connected flag as loginFailed does: a game server counts as online once the connection
// stands, so failures come from connecting alone.
Lines gameFailed(const Lines& message)
{
    Lines lines = {"Checking game server...", "Connection failed, game server offline or unreachable", "",
                   "Error message:"};
    lines.insert(lines.end(), message.begin(), message.end());
    lines.push_back("");
    return lines;
}

Lines runLog(const std::string& host, const Lines& login, const Lines& game)
{
    Lines lines = {"Checking status of the Lineage II server on host \"" + host + "\"", ""};
    lines.insert(lines.end(), login.begin(), login.end());
    lines.insert(lines.end(), game.begin(), game.end());
    return lines;
}

bool contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The numbers are Winsock error codes, expected literally in the log. An orderly close by the peer
// is not a socket error and has no number.
const Lines kTimedOut = {"Socket Error # 10060", "Connection timed out."};
const Lines kReset = {"Socket Error # 10054", "Connection reset by peer."};
const Lines kRefused = {"Socket Error # 10061", "Connection refused."};
const Lines kClosed = {"Connection Closed Gracefully."};

// One row of the fault table: what the two servers do, and what the log must then say. The healthy
// address differs from the faulty one, so the second run meets fresh servers on the same two
// ports.
struct ProbeFault {
    const char* name;
    const char* address;                   // of the misbehaving host
    const char* healthyAddress;            // of the host the next run checks
    std::optional<FakeServerScript> login; // none: nothing listens
    std::optional<FakeServerScript> game;
    Lines loginLines;
    Lines gameLines;
    // A server that resets as soon as it accepts may be quicker than the client's look at its
    // finished connection attempt; the attempt then fails with the reset. Either log is right.
    std::optional<Lines> loginLinesIfResetWins = std::nullopt;
    std::optional<Lines> gameLinesIfResetWins = std::nullopt;
};

void PrintTo(const ProbeFault& fault, std::ostream* out)
{
    *out << fault.name;
}

// Every log the run may rightly give.
std::vector<Lines> acceptableLogs(const ProbeFault& c)
{
    std::vector<Lines> logins = {c.loginLines};
    if (c.loginLinesIfResetWins)
        logins.push_back(*c.loginLinesIfResetWins);
    std::vector<Lines> games = {c.gameLines};
    if (c.gameLinesIfResetWins)
        games.push_back(*c.gameLinesIfResetWins);
    // Pairs each login outcome with each game outcome. The expected log without an early reset
    // comes first, and the test prints that one when nothing matches.
    std::vector<Lines> logs;
    for (const Lines& login : logins) {
        for (const Lines& game : games)
            logs.push_back(runLog(c.address, login, game));
    }
    return logs;
}

std::string joined(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "  | " + line + "\n";
    return text;
}

std::vector<ProbeFault> probeFaults()
{
    // Dripping shows that the read limit covers the greeting as a whole. Three bytes 30 ms apart
    // stay well within 400 ms. At 20 ms apart, no single wait comes near the limit, yet after some
    // 20 bytes the time is used up and a timeout is expected. The reset in mid-greeting follows 50
    // bytes sent 1 ms apart, so the connection is long established by then and that row needs no
    // second log.
    const auto greeting = capturedGreeting186();
    // Accepts and sends nothing. For a game server that is healthy behaviour; the same empty
    // script on the login port is the stall before the greeting.
    const FakeServerScript accepts{};
    return {
        {"LoginFloodsMegabytesAfterGreeting", "127.0.5.1", "127.0.5.101",
         FakeServerScript{.send = withTrailingMegabytes(greeting, 8)}, accepts, loginAnswered(greeting),
         gameAnswered()},
        {"LoginFloodsThenCloses", "127.0.5.2", "127.0.5.102",
         FakeServerScript{.send = withTrailingMegabytes(greeting, 4), .then = Then::Close}, accepts,
         loginAnswered(greeting), gameAnswered()},
        {"LoginDripsGreetingWithinLimit", "127.0.5.3", "127.0.5.103",
         FakeServerScript{.send = kShortGreeting, .pauseBetweenBytes = 30ms}, accepts,
         loginAnswered(kShortGreeting), gameAnswered()},
        {"LoginDripsGreetingBeyondLimit", "127.0.5.4", "127.0.5.104",
         FakeServerScript{.send = greeting, .pauseBetweenBytes = 20ms}, accepts, loginFailed(true, kTimedOut),
         gameAnswered()},
        {"LoginStallsBeforeGreeting", "127.0.5.5", "127.0.5.105", FakeServerScript{}, accepts,
         loginFailed(true, kTimedOut), gameAnswered()},
        {"LoginStallsMidGreeting", "127.0.5.6", "127.0.5.106",
         FakeServerScript{.send = firstBytes(greeting, 50)}, accepts, loginFailed(true, kTimedOut),
         gameAnswered()},
        {"LoginResetsAtOnce", "127.0.5.14", "127.0.5.114", FakeServerScript{.send = {}, .then = Then::Reset},
         accepts, loginFailed(true, kReset), gameAnswered(), loginFailed(false, kReset)},
        {"LoginResetsMidGreeting", "127.0.5.7", "127.0.5.107",
         FakeServerScript{.send = firstBytes(greeting, 50), .pauseBetweenBytes = 1ms, .then = Then::Reset},
         accepts, loginFailed(true, kReset), gameAnswered()},
        {"LoginClosesMidGreeting", "127.0.5.8", "127.0.5.108",
         FakeServerScript{.send = firstBytes(greeting, 50), .then = Then::Close}, accepts,
         loginFailed(true, kClosed), gameAnswered()},
        {"LoginNotListening", "127.0.5.9", "127.0.5.109", std::nullopt, accepts, loginFailed(false, kRefused),
         gameAnswered()},
        {"GameFloodsMegabytes", "127.0.5.10", "127.0.5.110", FakeServerScript{.send = greeting},
         FakeServerScript{.send = withTrailingMegabytes({}, 8)}, loginAnswered(greeting), gameAnswered()},
        {"GameResetsAtOnce", "127.0.5.11", "127.0.5.111", FakeServerScript{.send = greeting},
         FakeServerScript{.send = {}, .then = Then::Reset}, loginAnswered(greeting), gameAnswered(),
         std::nullopt, gameFailed(kReset)},
        {"GameNotListening", "127.0.5.12", "127.0.5.112", FakeServerScript{.send = greeting}, std::nullopt,
         loginAnswered(greeting), gameFailed(kRefused)},
        {"NeitherListening", "127.0.5.13", "127.0.5.113", std::nullopt, std::nullopt,
         loginFailed(false, kRefused), gameFailed(kRefused)},
    };
}

class ProbeFaultTest : public ::testing::TestWithParam<ProbeFault> { };

TEST_P(ProbeFaultTest, LogsItsLinesSendsNothingAndLeavesTheNextRunUnaffected)
{
    const ProbeFault& c = GetParam();
    // Left empty when the row has no script, so nothing listens on that port and the connection is
    // refused. Both live to the end of the test, because their counters are read after the second
    // run.
    std::optional<FakeServer> login;
    std::optional<FakeServer> game;
    if (c.login)
        login.emplace(c.address, kLoginServerPort, *c.login);
    if (c.game)
        game.emplace(c.address, kGameServerPort, *c.game);
    // These really listen, so a stray connection to a neighbouring port would be accepted and
    // counted instead of failing unnoticed.
    std::vector<std::unique_ptr<FakeServer>> untouched;
    for (const std::uint16_t port : kOtherPorts)
        untouched.push_back(
            std::make_unique<FakeServer>(c.address, port, FakeServerScript{.send = kShortGreeting}));

    // Records the names it is asked for. The hosts in the table are numeric addresses, so the list
    // has to be empty at the end.
    auto resolver = std::make_shared<FakeResolver>();
    TcpClientOptions options = testkit::quickClientOptions(resolver);
    options.readTimeout = kReadTimeout;
    TcpClient tcp(options);

    RecordingRunHost faulty(c.address);
    const RunOutcome outcome = runStatusCheck(faulty, tcp);
    const std::vector<Lines> acceptable = acceptableLogs(c);
    EXPECT_NE(std::find(acceptable.begin(), acceptable.end(), faulty.log), acceptable.end())
        << "the log:\n"
        << joined(faulty.log) << "expected:\n"
        << joined(acceptable.front());
    EXPECT_FALSE(tcp.isOpen());
    // The outcome must agree with the log: a login server that accepted the connection but gave no
    // full greeting counts as not answered.
    EXPECT_EQ(outcome.loginServerAnswered,
              !contains(faulty.log, "Connection failed, login server offline or unreachable"));
    EXPECT_EQ(outcome.gameServerAnswered,
              !contains(faulty.log, "Connection failed, game server offline or unreachable"));

    // The next run, with the same client, finds a healthy host healthy.
    FakeServer healthyLogin(c.healthyAddress, kLoginServerPort, {.send = kShortGreeting});
    FakeServer healthyGame(c.healthyAddress, kGameServerPort, {});
    RecordingRunHost healthy(c.healthyAddress);
    runStatusCheck(healthy, tcp);
    EXPECT_EQ(healthy.log, runLog(c.healthyAddress, loginAnswered(kShortGreeting), gameAnswered()));

    // Zero bytes to any server, and only the two ports of the named host.
    for (FakeServer* server :
         {login ? &*login : nullptr, game ? &*game : nullptr, &healthyLogin, &healthyGame}) {
        if (!server)
            continue;
        // Waits for the close before reading the counters, since bytes could still arrive on an
        // open connection. Exactly one connection also means that a failed check was not retried.
        EXPECT_TRUE(server->waitForClosedConnections(1, kServerWait));
        EXPECT_EQ(server->connectionsAccepted(), 1);
        EXPECT_EQ(server->bytesReceived(), 0u);
    }
    for (const auto& server : untouched)
        EXPECT_EQ(server->connectionsAccepted(), 0);
    EXPECT_TRUE(resolver->asked.empty());
}

// The name becomes part of the test's name, so each row needs a distinct one made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, ProbeFaultTest, ::testing::ValuesIn(probeFaults()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quellary
