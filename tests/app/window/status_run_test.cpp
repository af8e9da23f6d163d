/*
 * Runs the status check against scripted servers on loopback addresses and compares the log, line
 * by line, with one put together by small helpers. RecordingRunHost takes the window's place: it
 * supplies the host text and records the log, the server list, the saves, the states of Status and
 * the rounds of event processing. The servers have to exist before runStatusCheck is called, since
 * it probes the login port and then the game port before it returns. The ports are fixed, so tests
 * use different loopback addresses to keep their servers apart.
 */
#include "app/window/status_run.h"

#include "check/greeting.h"
#include "check/tcp_client.h"
#include "serverlist/server_list_file.h"
#include "tests/support/fake_resolver.h"
#include "tests/support/fake_server.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/quick_limits.h"
#include "tests/support/recording_run_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <system_error>

namespace quellary {
namespace {

using testkit::FakeServer;
using testkit::FakeServerScript;
using testkit::RecordingRunHost;
using Then = FakeServerScript::Then;
using Lines = std::vector<std::string>;
using testkit::quickClientOptions;
using namespace std::chrono_literals;

// The host text appears as it was typed, letter case included. The empty string is the blank line
// that ends the section; the other sections end the same way.
Lines heading(const std::string& host)
{
    return {"Checking status of the Lineage II server on host \"" + host + "\"", ""};
}

// The byte count comes from the first byte of the greeting, not from the size of the vector:
// {0x03, 0xAB, 0x0C} gives "3 bytes", and {0x00} gives "0 bytes" although one byte is dumped. The
// vector must not be empty, because front() needs an element.
Lines loginAnswered(const std::vector<std::uint8_t>& greeting)
{
    return {"Checking login server...", "Login server seems to be online",
            "Server replied with " + std::to_string(greeting.front()) + " bytes of data",
            "Data: " + greetingDump(greeting), ""};
}

// Nothing about data here: for the game server an accepted connection is enough, and the fake one
// is given no bytes to send.
const Lines kGameAnswered = {"Checking game server...", "Game server seems to be online", ""};

// Expected lines of a failed login probe. With connected set, the "online" line comes before the
// failure, because the connection was made and only the greeting failed. The message is one line
// for a closed connection and two for a socket error, so it is passed in as lines.
Lines loginFailed(Lines messageLines, bool connected)
{
    Lines lines = {"Checking login server..."};
    if (connected)
        lines.push_back("Login server seems to be online");
    lines.insert(lines.end(),
                 {"Connection failed, login server offline or unreachable", "", "Error message:"});
    lines.insert(lines.end(), messageLines.begin(), messageLines.end());
    lines.push_back("");
    return lines;
}

// Spelled out in full, as the game server tests need only this refusal and the failed name lookup,
// which has its own list further down.
const Lines kGameRefused = {"Checking game server...",
                            "Connection failed, game server offline or unreachable",
                            "",
                            "Error message:",
                            "Socket Error # 10061",
                            "Connection refused.",
                            ""};

// Joins the sections without adding anything between them, since each already ends with its own
// blank line.
Lines concat(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Makes a greeting whose first byte is its own length and whose other bytes count down from 0xFE.
// For 255 that is 0xFF, 0xFE and so on to 0x01, all different, so a lost or swapped byte shows in
// the dump. Length 0 still gives one byte, {0x00}. The length must fit in a byte, or the cast cuts
// it.
std::vector<std::uint8_t> greetingOfLength(int length)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(length, 1)));
    bytes[0] = static_cast<std::uint8_t>(length);
    for (std::size_t i = 1; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(0xFF - i);
    return bytes;
}

TEST(StatusRun, LogsTheWholeRunOfAnAnsweringHost)
{
    FakeServer login("127.0.2.1", kLoginServerPort, {.send = {0x03, 0xAB, 0x0C}});
    FakeServer game("127.0.2.1", kGameServerPort, {});
    RecordingRunHost host("127.0.2.1");
    TcpClient tcp(quickClientOptions());

    const RunOutcome outcome = runStatusCheck(host, tcp);

    EXPECT_EQ(host.log,
              (Lines{"Checking status of the Lineage II server on host \"127.0.2.1\"", "",
                     "Checking login server...", "Login server seems to be online",
                     "Server replied with 3 bytes of data", "Data: 0x03 0xAB 0x0C", "",
                     "Checking game server...", "Game server seems to be online", ""}));
    EXPECT_TRUE(outcome.loginServerAnswered);
    EXPECT_TRUE(outcome.gameServerAnswered);
    EXPECT_EQ(host.serverList, Lines{"127.0.2.1"});
    // Exactly one save, made when the host was already in the list.
    EXPECT_EQ(host.saves, std::vector<Lines>{Lines{"127.0.2.1"}});
    // Status was switched twice in the whole run: off, then on again.
    EXPECT_EQ(host.statusStates, (std::vector<bool>{false, true}));
    EXPECT_EQ(host.eventsProcessed, 6);
    EXPECT_FALSE(tcp.isOpen());

    // The servers see the close in their own time, so the test waits for it before it reads the
    // byte counts; otherwise a late byte could be missed.
    ASSERT_TRUE(login.waitForClosedConnections(1, 5s));
    ASSERT_TRUE(game.waitForClosedConnections(1, 5s));
    // The check only listens: it sends nothing to either server.
    EXPECT_EQ(login.bytesReceived() + game.bytesReceived(), 0u);
}

TEST(StatusRun, GreetingsOfEveryLength)
{
    // An empty shown means that the log should hold the first sent.front() bytes of sent.
    struct Case {
        const char* address;
        std::vector<std::uint8_t> sent;
        std::vector<std::uint8_t> shown;
    };
    const Case cases[] = {
        {"127.0.2.2", {0x00, 0x11, 0x22}, {0x00}}, // no second read
        {"127.0.2.3", {0x01, 0x11, 0x22}, {0x01}}, // no second read
        {"127.0.2.4", greetingOfLength(255), greetingOfLength(255)},
        {"127.0.2.5", {0x03, 0xAB, 0x0C, 0xDE, 0xAD}, {0x03, 0xAB, 0x0C}}, // surplus unread
        {"127.0.2.6", testkit::capturedGreeting("login-greeting-186.hex"), {}},
        {"127.0.2.7", testkit::capturedGreeting("login-greeting-159.hex"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Cuts the greeting at the length it announces. Sent must hold at least that many bytes.
        // The 0x00 case has to spell out shown, because this cut would give an empty vector and
        // loginAnswered needs a first byte.
        const std::vector<std::uint8_t> shown = c.shown.empty()
            ? std::vector<std::uint8_t>(c.sent.begin(), c.sent.begin() + c.sent.front())
            : c.shown;
        FakeServer login(c.address, kLoginServerPort, {.send = c.sent});
        FakeServer game(c.address, kGameServerPort, {});
        RecordingRunHost host(c.address);
        TcpClient tcp(quickClientOptions());

        runStatusCheck(host, tcp);

        EXPECT_EQ(host.log, concat({heading(c.address), loginAnswered(shown), kGameAnswered}));
    }
}

TEST(StatusRun, DumpOfTheLongestGreetingHasTwoUpperCaseDigitsPerByte)
{
    const std::string dump = greetingDump(greetingOfLength(255));
    // Each byte takes four characters and a space, except that the last has no space: 255 * 5 - 1
    // = 1274.
    EXPECT_EQ(dump.size(), 255u * 5 - 1);
    // Fifteen characters are three groups of five, each with its space.
    EXPECT_EQ(dump.substr(0, 15), "0xFF 0xFE 0xFD ");
    EXPECT_EQ(greetingDump(std::vector<std::uint8_t>{0x00, 0x0A, 0xA0}), "0x00 0x0A 0xA0");
}

TEST(StatusRun, LoginServerFailures)
{
    struct Case {
        const char* address;
        // With nullopt no server listens on the login port, so the connection itself is refused.
        std::optional<FakeServerScript> login;
        Lines message;
    };
    // After the refusal come a close before any byte, a close and a reset after four of nine
    // announced bytes, and a server that sends two of nine and then leaves the read to time out.
    const Case cases[] = {
        {"127.0.2.10", std::nullopt, {"Socket Error # 10061", "Connection refused."}},
        {"127.0.2.11", FakeServerScript{.send = {}, .then = Then::Close}, {"Connection Closed Gracefully."}},
        {"127.0.2.12",
         FakeServerScript{.send = {0x09, 1, 2, 3}, .then = Then::Close},
         {"Connection Closed Gracefully."}},
        {"127.0.2.13",
         FakeServerScript{.send = {0x09, 1, 2, 3}, .pauseBetweenBytes = 30ms, .then = Then::Reset},
         {"Socket Error # 10054", "Connection reset by peer."}},
        {"127.0.2.14",
         FakeServerScript{.send = {0x09, 1}},
         {"Socket Error # 10060", "Connection timed out."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Optional, so that the server exists only in cases with a script; it is built in place
        // and lives until the end of the loop body.
        std::optional<FakeServer> login;
        if (c.login)
            login.emplace(c.address, kLoginServerPort, *c.login);
        FakeServer game(c.address, kGameServerPort, {});
        RecordingRunHost host(c.address);
        TcpClient tcp(quickClientOptions());

        const RunOutcome outcome = runStatusCheck(host, tcp);

        // The bytes received before the failure are not shown, and the game probe still runs.
        EXPECT_EQ(host.log,
                  concat({heading(c.address), loginFailed(c.message, c.login.has_value()), kGameAnswered}));
        EXPECT_FALSE(outcome.loginServerAnswered);
        EXPECT_TRUE(outcome.gameServerAnswered);
        EXPECT_EQ(host.saves.size(), 1u);
        EXPECT_EQ(host.statusStates, (std::vector<bool>{false, true}));
        EXPECT_TRUE(game.waitForClosedConnections(1, 5s));
        EXPECT_FALSE(tcp.isOpen());
        if (login) {
            EXPECT_EQ(login->bytesReceived(), 0u);
        }
    }
}

// Two failed probes do not stop the host from being added to the list and saved.
TEST(StatusRun, NothingAnswers)
{
    RecordingRunHost host("127.0.2.20");
    TcpClient tcp(quickClientOptions());

    const RunOutcome outcome = runStatusCheck(host, tcp);

    EXPECT_EQ(host.log,
              concat({heading("127.0.2.20"),
                      loginFailed({"Socket Error # 10061", "Connection refused."}, false), kGameRefused}));
    EXPECT_FALSE(outcome.loginServerAnswered);
    EXPECT_FALSE(outcome.gameServerAnswered);
    EXPECT_EQ(host.saves, std::vector<Lines>{Lines{"127.0.2.20"}});
}

TEST(StatusRun, NameThatDoesNotResolve)
{
    RecordingRunHost host("no-such-host.test");
    TcpClient tcp(quickClientOptions()); // its resolver knows no name

    runStatusCheck(host, tcp);

    // Both probes look the name up and fail alike; no connection was made, so the "online" line is
    // absent.
    const Lines notFound = {"Socket Error # 11001", "Host not found."};
    const Lines gameNotFound = {"Checking game server...",
                                "Connection failed, game server offline or unreachable",
                                "",
                                "Error message:",
                                "Socket Error # 11001",
                                "Host not found.",
                                ""};
    EXPECT_EQ(host.log, concat({heading("no-such-host.test"), loginFailed(notFound, false), gameNotFound}));
}

TEST(StatusRun, ServerListGrowsOnlyByTextsItDoesNotHoldWhateverTheCase)
{
    RecordingRunHost host("LOGIN.Test");
    host.serverList = {"10.0.0.5", "login.test"};
    TcpClient tcp(quickClientOptions());

    runStatusCheck(host, tcp);

    // "LOGIN.Test" counts as already present, and the older entry keeps its spelling and its
    // place.
    EXPECT_EQ(host.serverList, (Lines{"10.0.0.5", "login.test"}));
    EXPECT_EQ(host.log.front(), "Checking status of the Lineage II server on host \"LOGIN.Test\"");
    // The list is saved even though the run did not change it.
    EXPECT_EQ(host.saves, std::vector<Lines>{host.serverList});
}

// The login server listens only on the first address and the game server only on the second, so
// both can answer only if the game probe reads the host text afresh. The heading and the list keep
// the text from the start.
TEST(StatusRun, HostEditedMeanwhileAppliesToTheNextProbe)
{
    FakeServer login("127.0.2.21", kLoginServerPort, {.send = {1}});
    FakeServer game("127.0.2.22", kGameServerPort, {});
    RecordingRunHost host("127.0.2.21");
    // The user edits the host box while the run lets events through after the login probe.
    host.onProcessEvents = [&](int count) {
        // The number depends on how often the run lets events through up to the end of the login
        // probe; a change there has to be followed here.
        if (count == 4)
            host.setHostText("127.0.2.22");
    };
    TcpClient tcp(quickClientOptions());

    const RunOutcome outcome = runStatusCheck(host, tcp);

    EXPECT_TRUE(outcome.loginServerAnswered);
    EXPECT_TRUE(outcome.gameServerAnswered);
    EXPECT_EQ(host.log.front(), "Checking status of the Lineage II server on host \"127.0.2.21\"");
    EXPECT_EQ(host.serverList, Lines{"127.0.2.21"});
    EXPECT_TRUE(login.waitForClosedConnections(1, 5s));
    EXPECT_TRUE(game.waitForClosedConnections(1, 5s));
}

TEST(StatusRun, StatusIsDisabledWhileEventsAreProcessed)
{
    RecordingRunHost host("127.0.2.23");
    std::vector<bool> statusAtEvents;
    // Calling back() needs a recorded state, so the run must have set Status before it first
    // processes events.
    host.onProcessEvents = [&](int) { statusAtEvents.push_back(host.statusStates.back()); };
    TcpClient tcp(quickClientOptions());

    runStatusCheck(host, tcp);

    // Nothing listens on this address, and such a run processes events three times, against six
    // when both servers answer.
    EXPECT_EQ(statusAtEvents, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(host.statusStates.back(), true);
}

TEST(StatusRun, FailedSaveEndsTheRunWithStatusEnabledAgain)
{
    RecordingRunHost host("127.0.2.24");
    host.failSave = [] { throw SaveFailure("Unable to write to /nowhere/quellary.ini"); };
    TcpClient tcp(quickClientOptions());

    EXPECT_THROW(runStatusCheck(host, tcp), SaveFailure);
    // The exception leaves runStatusCheck, yet Status is enabled on the way out; otherwise the
    // user could not start another check.
    EXPECT_EQ(host.statusStates, (std::vector<bool>{false, true}));
    EXPECT_EQ(host.log.back(), ""); // the game probe's lines came before the save
}

// A connection that fails the way the system fails when it runs out of threads or memory.
class FailingConnection : public ServerConnection {
public:
    // Throws a plain std::system_error, which the run has to handle besides the ordinary
    // connection errors.
    void open(const std::string&, std::uint16_t) override
    {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "Cannot start a name lookup");
    }
    std::vector<std::uint8_t> readGreeting() override { return {}; }
    void close() noexcept override { }
};

TEST(StatusRun, AnUnexpectedFailureEndsOnlyItsProbeAndTheListIsStillSaved)
{
    RecordingRunHost host("unlucky.test");
    FailingConnection connection;

    const RunOutcome outcome = runStatusCheck(host, connection);

    EXPECT_FALSE(outcome.loginServerAnswered);
    EXPECT_FALSE(outcome.gameServerAnswered);
    EXPECT_EQ(host.saves, std::vector<Lines>{Lines{"unlucky.test"}});
    // The text of what() varies with the standard library, so the expected message is taken from
    // an equal exception instead of a literal.
    const std::string message =
        std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                          "Cannot start a name lookup")
            .what();
    // Entries 0 and 1 are the heading and 2 is "Checking login server...". After the failure at 3
    // come a blank line and "Error message:", which puts the message at 6.
    EXPECT_EQ(host.log[3], "Connection failed, login server offline or unreachable");
    EXPECT_EQ(host.log[6], message);
    EXPECT_EQ(host.statusStates, (std::vector<bool>{false, true}));
}

} // namespace
} // namespace quellary
