#include "app/status/alert_rules.h"
#include "app/status/check_state.h"

#include <gtest/gtest.h>

namespace quellary::status {
namespace {

// Without a code the failure's code stays empty, as for a shortage on the checking side.
ProbeFailure failure(ProbeState state, std::string message, std::optional<int> code = std::nullopt)
{
    ProbeFailure failure;
    failure.state = state;
    failure.code = code;
    failure.message = std::move(message);
    return failure;
}

// A result: the login server answered with a greeting after greetingSeconds, or failed as
// loginFailure; the game server answered, or failed as gameFailure.
HostCheckResult resultOf(std::optional<ProbeFailure> loginFailure, std::optional<ProbeFailure> gameFailure,
                         double greetingSeconds = 0.02)
{
    HostCheckResult result;
    result.host = "127.0.0.1";
    result.login.failure = loginFailure;
    // A failed probe keeps its default timings and greeting, as a real one would have none to
    // give.
    if (!loginFailure) {
        result.login.connectSeconds = 0.001;
        result.login.greeting = {0x03, 0x00, 0x01};
        result.login.greetingSeconds = greetingSeconds;
    }
    result.game.failure = gameFailure;
    if (!gameFailure)
        result.game.connectSeconds = 0.002;
    return result;
}

TEST(CheckReading, StatesFromProbes)
{
    // The message has two lines, a socket error number and then the text; the reasons expected
    // below hold only the text.
    const auto refused = failure(ProbeState::Refused, "Socket Error # 10061\r\nConnection refused.", 10061);
    const auto notDone = failure(ProbeState::NotDone, "Too many open files.");
    struct Case {
        const char* what;
        HostCheckResult result;
        bool maintenance;
        ServerState state;
        std::string reason;
    };
    // With the 0.001 s connect time, a greeting after 0.999 s comes to 1.000 s, which reaches the
    // 1000 ms limit without passing it and is still Up. NotDone needs every failure to be a
    // shortage: one real refusal beside it makes the host Down. When both probes fail, the reason
    // is the login server's. Maintenance replaces the state but keeps the reason.
    const std::vector<Case> cases{
        {"both answered", resultOf({}, {}), false, ServerState::Up, ""},
        {"slow greeting", resultOf({}, {}, 1.2), false, ServerState::Degraded, ""},
        {"greeting just at the limit", resultOf({}, {}, 0.999), false, ServerState::Up, ""},
        {"game refused", resultOf({}, refused), false, ServerState::Partial, "Game server: Connection refused."},
        {"login refused", resultOf(refused, {}), false, ServerState::Partial, "Login server: Connection refused."},
        {"both refused", resultOf(refused, refused), false, ServerState::Down, "Login server: Connection refused."},
        {"own shortage only", resultOf(notDone, notDone), false, ServerState::NotDone, "Login server: Too many open files."},
        {"shortage and a real failure", resultOf(notDone, refused), false, ServerState::Down,
         "Login server: Too many open files."},
        {"down in a window", resultOf(refused, refused), true, ServerState::Maintenance, "Login server: Connection refused."},
        {"up in a window", resultOf({}, {}), true, ServerState::Maintenance, ""},
    };
    for (const Case& c : cases) {
        const CheckReading reading = readCheck(c.result, std::chrono::milliseconds(1000), c.maintenance);
        EXPECT_EQ(reading.state, c.state) << c.what;
        EXPECT_EQ(reading.reason, c.reason) << c.what;
    }
}

TEST(CheckReading, WordsAndLatency)
{
    const CheckReading up = readCheck(resultOf({}, {}, 0.041), std::chrono::milliseconds(1000), false);
    EXPECT_EQ(up.login, "greeting read in 42 ms");
    EXPECT_EQ(up.game, "accepted in 2 ms");
    EXPECT_DOUBLE_EQ(up.latencySeconds.value_or(-1), 0.042);
    EXPECT_EQ(up.greetingForm, "unrecognised");
    // On a LAN a server answers in under a millisecond: the words say how much, not "0 ms".
    HostCheckResult near = resultOf({}, {}, 0.00025);
    near.login.connectSeconds = 0.0002;
    near.game.connectSeconds = 0.0052;
    const CheckReading fast = readCheck(near, std::chrono::milliseconds(1000), false);
    EXPECT_EQ(fast.login, "greeting read in 0.45 ms");
    EXPECT_EQ(fast.game, "accepted in 5.2 ms");
    const CheckReading down = readCheck(resultOf(failure(ProbeState::TimedOut, "Read timed out."),
                                                 failure(ProbeState::Refused, "Socket Error # 10061\r\nConnection refused.", 10061)),
                                        std::chrono::milliseconds(1000), false);
    EXPECT_EQ(down.login, "Read timed out.");
    EXPECT_EQ(down.game, "Connection refused.");
    // The states apart from the words, by the names scripts know.
    EXPECT_EQ(up.loginState, "answered");
    EXPECT_EQ(up.gameState, "answered");
    EXPECT_EQ(down.loginState, "timed_out");
    EXPECT_EQ(down.gameState, "refused");
    EXPECT_FALSE(down.latencySeconds);
    EXPECT_EQ(down.greetingForm, "");

    // A code without a message of its own (a lookup whose name server could not be asked) still
    // reads as words, not as a script's state name.
    const auto unasked = failure(ProbeState::NotFound, "Socket Error # 11002\r\n", 11002);
    const CheckReading lost = readCheck(resultOf(unasked, unasked), std::chrono::milliseconds(1000), false);
    EXPECT_EQ(lost.login, "Host not found.");
    EXPECT_EQ(lost.reason, "Login server: Host not found.");
}

// A result whose game probe connected and sent Interlude's ProtocolVersion (746), then read
// answer as it ended; the login server answered, or failed as loginFailure.
HostCheckResult handshakeResultOf(AnswerEnd end, std::vector<std::uint8_t> answer,
                                  std::optional<ProbeFailure> loginFailure = {}, double greetingSeconds = 0.02)
{
    HostCheckResult result = resultOf(loginFailure, {}, greetingSeconds);
    const GameHandshake sent = *parseGameHandshake("interlude");
    AnswerRead read;
    read.end = end;
    read.bytes = std::move(answer);
    if (end == AnswerEnd::TimedOut)
        read.failure = failure(ProbeState::TimedOut, "Read timed out.");
    result.game.handshakeAsked = sent;
    result.game.handshake = gameHandshakeOutcome(sent, read);
    result.game.failure = result.game.handshake->failure;
    result.game.handshakeSeconds = 0.003;
    return result;
}

// An Interlude key packet of 12 bytes on the wire with the given result byte.
std::vector<std::uint8_t> keyPacket(std::uint8_t resultByte)
{
    return {0x0c, 0x00, 0x00, resultByte, 0x11, 0x22, 0x33, 0x44, 0xa1, 0x6c, 0x31, 0x97};
}

TEST(CheckReading, AHandshakeDecidesWhetherTheGameServerAnswered)
{
    const auto refused = failure(ProbeState::Refused, "Socket Error # 10061\r\nConnection refused.", 10061);
    const std::string wrong = "A Lineage II game server answered, but not for this chronicle: ";
    struct Case {
        const char* what;
        HostCheckResult result;
        ServerState state;
        std::string gameState;
        std::string reason;
        std::string handshakeResult;
        std::string verdict;
        std::string warningStart; // empty: no warning
    };
    const std::vector<Case> cases{
        {"accepting key packet", handshakeResultOf(AnswerEnd::WholeFrame, keyPacket(1)), ServerState::Up, "answered", "",
         "accepted", "healthy", ""},
        {"key packet that refuses", handshakeResultOf(AnswerEnd::WholeFrame, keyPacket(0)), ServerState::Up, "answered",
         "", "refused", "wrong_chronicle", wrong + "a key packet that refuses protocol 746"},
        {"short refusal", handshakeResultOf(AnswerEnd::WholeFrame, {0x04, 0x00, 0x2e, 0x00}), ServerState::Up,
         "answered", "", "short_refusal", "wrong_chronicle", wrong + "the short refusal of protocol 746"},
        {"close packet, slow greeting", handshakeResultOf(AnswerEnd::WholeFrame, {0x03, 0x00, 0x26}, {}, 1.5),
         ServerState::Degraded, "answered", "", "close_packet", "wrong_chronicle", wrong + "a close packet"},
        {"closed without a byte", handshakeResultOf(AnswerEnd::Closed, {}), ServerState::Partial, "closed",
         "Game server accepted the connection but closed it without answering", "closed_silently", "not_answered", ""},
        {"half a frame, then closed", handshakeResultOf(AnswerEnd::Closed, {0x0c, 0x00, 0x00}), ServerState::Partial,
         "closed", "Game server's answer is no frame of a game server: it closed after 3 of 12 bytes of a frame",
         "not_a_frame", "not_answered", ""},
        {"no answer in time", handshakeResultOf(AnswerEnd::TimedOut, {}), ServerState::Partial, "timed_out",
         "Game server did not answer the handshake within the read time-out", "timed_out", "not_answered", ""},
        {"login refused, game closed silently", handshakeResultOf(AnswerEnd::Closed, {}, refused), ServerState::Down,
         "closed", "Login server: Connection refused.", "closed_silently", "not_answered", ""},
        {"login refused, game accepting", handshakeResultOf(AnswerEnd::WholeFrame, keyPacket(1), refused),
         ServerState::Partial, "answered", "Login server: Connection refused.", "accepted", "healthy", ""},
    };
    for (const Case& c : cases) {
        const CheckReading reading = readCheck(c.result, std::chrono::milliseconds(1000), false);
        EXPECT_EQ(reading.state, c.state) << c.what;
        EXPECT_EQ(reading.gameState, c.gameState) << c.what;
        EXPECT_EQ(reading.reason, c.reason) << c.what;
        ASSERT_TRUE(reading.gameHandshake) << c.what;
        EXPECT_EQ(reading.gameHandshake->chronicle, "interlude") << c.what;
        EXPECT_EQ(reading.gameHandshake->protocol, 746) << c.what;
        EXPECT_EQ(reading.gameHandshake->result, c.handshakeResult) << c.what;
        EXPECT_EQ(reading.gameHandshake->verdict, c.verdict) << c.what;
        EXPECT_EQ(reading.gameHandshake->answerBytes, c.result.game.handshake->answer.size()) << c.what;
        // The game server's words are the handshake's own.
        EXPECT_EQ(reading.game.substr(0, reading.gameHandshake->message.size()), reading.gameHandshake->message) << c.what;
        if (c.warningStart.empty()) {
            EXPECT_EQ(reading.warning, "") << c.what;
        } else {
            EXPECT_EQ(reading.warning.substr(0, c.warningStart.size()), c.warningStart) << c.what;
            EXPECT_NE(reading.warning.find("game_handshake setting (interlude:746) looks wrong"), std::string::npos)
                << c.what << ": " << reading.warning;
        }
    }

    // The words as the page shows them, with the time from the connect to the answer's end.
    const CheckReading healthy = readCheck(handshakeResultOf(AnswerEnd::WholeFrame, keyPacket(1)),
                                           std::chrono::milliseconds(1000), false);
    EXPECT_EQ(healthy.game, "Game server answered: a key packet that accepts protocol 746, in 5 ms");
    EXPECT_EQ(healthy.gameHandshake->resultByte, 1);
    const CheckReading silent =
        readCheck(handshakeResultOf(AnswerEnd::Closed, {}), std::chrono::milliseconds(1000), false);
    EXPECT_EQ(silent.game, "Game server accepted the connection but closed it without answering");
    EXPECT_FALSE(silent.gameHandshake->resultByte);

    // Asked for, but the game port refused the connection: nothing was sent, and the refusal is the reason.
    HostCheckResult refusedGame = resultOf({}, refused);
    refusedGame.game.handshakeAsked = parseGameHandshake("interlude");
    const CheckReading notSent = readCheck(refusedGame, std::chrono::milliseconds(1000), false);
    EXPECT_EQ(notSent.state, ServerState::Partial);
    EXPECT_EQ(notSent.game, "Connection refused.");
    EXPECT_EQ(notSent.reason, "Game server: Connection refused.");
    EXPECT_FALSE(notSent.gameHandshake);

    // Shown as the server's last check, the handshake and its warning replace the last ones.
    ServerSummary summary;
    showCheck(summary, readCheck(handshakeResultOf(AnswerEnd::WholeFrame, keyPacket(0)), std::chrono::milliseconds(1000),
                                 false),
              100);
    EXPECT_EQ(summary.gameHandshake->result, "refused");
    EXPECT_NE(summary.warning, "");
    showCheck(summary, readCheck(resultOf({}, {}), std::chrono::milliseconds(1000), false), 160);
    EXPECT_FALSE(summary.gameHandshake);
    EXPECT_EQ(summary.warning, "");
    EXPECT_EQ(summary.game, "accepted in 2 ms");
}

struct AlertCase {
    const char* what;
    int after;
    std::vector<ServerState> states;
    std::vector<std::string> alerts; // "-" for none, one per state
};

void check(const std::vector<AlertCase>& cases)
{
    for (const AlertCase& c : cases) {
        AlertRule rule(c.after);
        std::vector<std::string> alerts;
        for (const ServerState state : c.states) {
            const auto kind = rule.take(state);
            alerts.push_back(kind ? std::string(alertKindName(*kind)) : "-");
        }
        EXPECT_EQ(alerts, c.alerts) << c.what;
    }
}

TEST(AlertRule, RaisesDownPartialAndRecoveryOncePerChange)
{
    using S = ServerState;
    const std::vector<AlertCase> cases{
        {"down after two", 2, {S::Up, S::Down, S::Down, S::Down, S::Up, S::Up},
         {"-", "-", "down", "-", "recovered", "-"}},
        {"a lone failure raises nothing", 2, {S::Up, S::Down, S::Up, S::Up}, {"-", "-", "-", "-"}},
        {"after one", 1, {S::Down, S::Up}, {"down", "recovered"}},
        {"partial, then down", 2, {S::Partial, S::Partial, S::Partial, S::Down, S::Degraded},
         {"-", "partial", "-", "down", "recovered"}},
        {"partial then down counts as two failures", 2, {S::Partial, S::Down, S::Up}, {"-", "down", "recovered"}},
        {"maintenance never alerts nor breaks a run", 2, {S::Down, S::Maintenance, S::Down, S::Maintenance, S::Up},
         {"-", "-", "down", "-", "recovered"}},
        {"not done neither", 3, {S::Down, S::NotDone, S::Down, S::NotDone, S::Down}, {"-", "-", "-", "-", "down"}},
        {"maintenance alone", 1, {S::Maintenance, S::Maintenance, S::Up}, {"-", "-", "-"}},
    };
    check(cases);
}

// A run of the same state, for the tables below.
std::vector<ServerState> times(int count, ServerState state)
{
    return std::vector<ServerState>(static_cast<std::size_t>(count), state);
}

std::vector<ServerState> joined(std::initializer_list<std::vector<ServerState>> parts)
{
    std::vector<ServerState> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<std::string> alertsAt(std::size_t count, std::initializer_list<std::pair<std::size_t, const char*>> at)
{
    std::vector<std::string> alerts(count, "-");
    for (const auto& [index, alert] : at)
        alerts[index] = alert;
    return alerts;
}

TEST(AlertRule, AFlappingServerIsToldOnceAndOnceMoreWhenItSettles)
{
    using S = ServerState;
    const auto alternating = [](int pairs, S first, S second) {
        std::vector<S> states;
        for (int i = 0; i < pairs; ++i) {
            states.push_back(first);
            states.push_back(second);
        }
        return states;
    };
    std::vector<AlertCase> cases;
    {
        // Up, then failing every other check, then up for a window.
        const auto states = joined({alternating(4, S::Up, S::Down), times(10, S::Up)});
        cases.push_back({"after one, every other check failing", 1, states,
                         alertsAt(states.size(), {{1, "down"}, {2, "recovered"}, {3, "flapping"}, {17, "settled"}})});
    }
    {
        // Down half the time, never twice in a row; settles down, counted as told down.
        const auto states = joined({alternating(3, S::Down, S::Up), times(10, S::Down), {S::Up}});
        cases.push_back({"after two, down every other check", 2, states,
                         alertsAt(states.size(), {{3, "flapping"}, {15, "settled"}, {16, "recovered"}})});
    }
    {
        const auto states = joined({{S::Up}, times(2, S::Down), {S::Up}, times(2, S::Down)});
        cases.push_back({"a second outage within the window", 2, states,
                         alertsAt(states.size(), {{2, "down"}, {3, "recovered"}, {4, "flapping"}})});
    }
    {
        const auto states = joined({{S::Up}, times(2, S::Down), times(9, S::Up), times(2, S::Down)});
        cases.push_back({"outages a window apart are each told", 2, states,
                         alertsAt(states.size(), {{2, "down"}, {3, "recovered"}, {13, "down"}})});
    }
    {
        std::vector<S> states;
        for (int i = 0; i < 4; ++i)
            states.insert(states.end(), {S::Down, S::Down, S::Up});
        cases.push_back({"failing often, never after in a row", 3, states, alertsAt(states.size(), {{5, "flapping"}})});
    }
    {
        // With after = 5 the window is 20 checks: outages 12 checks apart are one flapping.
        const auto states = joined({{S::Up}, times(4, S::Down), times(8, S::Up), times(4, S::Down)});
        cases.push_back({"a larger after widens the window", 5, states, alertsAt(states.size(), {{13, "flapping"}})});
    }
    {
        // No alert while it flaps, whatever the level; maintenance neither counts nor ends it.
        const auto states = joined({alternating(2, S::Partial, S::Up), {S::Down, S::Maintenance}, times(10, S::Partial),
                                    {S::Down, S::Up}});
        cases.push_back({"settled partly down, then down", 1, states,
                         alertsAt(states.size(), {{0, "partial"},
                                                  {1, "recovered"},
                                                  {2, "partial"},
                                                  {3, "flapping"},
                                                  {14, "settled"},
                                                  {16, "down"},
                                                  {17, "recovered"}})});
    }
    check(cases);
}

} // namespace
} // namespace quellary::status
