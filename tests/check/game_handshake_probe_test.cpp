/*
 * Runs the checker over loopback against fake login and game servers and compares its results, its
 * text log and the bytes the game server received. A test starts its servers first, sets the
 * handshake in the quick options, runs the check, and may then ask the game server how the client
 * left. Login servers that send a captured greeting let the login probe succeed, so that a row's
 * outcome turns on the game probe. The table covers the forms of answer; single tests cover a
 * missing game server, a cancelled check and an answer in pieces.
 */
#include "check/game_chronicle.h"
#include "check/host_checker.h"
#include "check/recorded_run.h"
#include "check/server_probes.h"

#include "tests/support/check_all.h"
#include "tests/support/fake_server.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/quick_limits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

namespace quellary {
namespace {

using testkit::bytesFromHex;
using testkit::FakeServer;
using testkit::FakeServerScript;
using Then = FakeServerScript::Then;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Length 2 + opcode 1 + protocol 4. As answerAfter it makes the server hold its answer back until
// the whole packet has come.
constexpr std::size_t kProtocolVersionSize = 7;

// Gives a frame that announces its own size, low byte first: 40000 is 0x9C40, so it starts 40 9C.
// length must be at least 3, as the opcode sits at index 2, and at most 65535, as the casts drop
// higher bits.
Bytes frameOfLength(std::size_t length, std::uint8_t opcode)
{
    Bytes frame(length, 0x41);
    frame[0] = static_cast<std::uint8_t>(length);
    frame[1] = static_cast<std::uint8_t>(length >> 8);
    frame[2] = opcode;
    return frame;
}

// Cuts the answer but leaves its length bytes as they were: firstOf(kLater25, 10) still announces
// 25. count must not exceed the bytes there are, as resize would pad with zeros.
Bytes firstOf(const std::string& hex, std::size_t count)
{
    Bytes bytes = bytesFromHex(hex);
    bytes.resize(count);
    return bytes;
}

// The number in the names of these frames is their size in bytes, which the first two bytes
// repeat: 0c00 is 12 = 2 + 1 + 1 + 8.
const std::string kEarly12 = "0c00" "00" "01" "94350000a16c5487";
const std::string kEarly20 = "1400" "00" "01" "94350000a16c5487" "01000000" "01000000";
const std::string kEarly25 = "1900" "00" "01" "0102030405060708" "00000000" "01000000" "01" "00000000";
const std::string kEarly28 = "1c00" "00" "01" "0102030405060708c8279301a16c3197" "01000000" "01000000";
const std::string kLater25 = "1900" "2e" "01" "0102030405060708" "01000000" "01000000" "01" "00000000";
// Made from kLater25 by swapping the length 1900 (25) for 1a00 (26) and adding one byte; four hex
// digits are the two length bytes. It must stay below kLater25, since these strings are
// initialised in order of definition.
const std::string kLater26 = kLater25.substr(0, 4) == "1900" ? "1a00" + kLater25.substr(4) + "01" : "";
const std::string kLater27 = "1b00" "2e" "01" "0102030405060708" "01000000" "01000000" "00" "00000000" "01" "00";
const std::string kLater33 =
    "2100" "2e" "01" "0102030405060708c8279301a16c3197" "01000000" "00000000" "00" "00000000";
// Differs from kLater25 in the result byte alone.
const std::string kLater25Refusing = "1900" "2e" "00" "0102030405060708" "01000000" "01000000" "01" "00000000";
const std::string kStatus71 =
    "4700" "00" "01000000" "49010000" "32000000" "32000000" "06000000" "30002c00" + std::string(88, '0');
// Taken as a frame, its first two bytes, 48 54, announce 0x5448 = 21576 bytes, while only 28 come.
const std::string kHttp = "485454502f312e30203430302042616420526571756573740d0a0d0a"; // HTTP/1.0 400 Bad Request

struct ProbeCase {
    const char* name;
    const char* address;
    std::optional<const char*> handshake; // none: the default check
    const char* sentHex;                  // what the game server must receive
    Bytes answer;
    Then then;
    std::size_t answerAfter; // bytes the server waits for before answering
    std::optional<HandshakeResult> result;
    // Whether the whole check passes. Rows with Refused, ShortRefusal, ClosePacket or StatusAnswer
    // pass too, as a game server did answer; silence, a close before a whole frame, bytes that are
    // no frame and a reset do not.
    bool ok;
};

std::ostream& operator<<(std::ostream& out, const ProbeCase& probe)
{
    return out << probe.name;
}

// The table's cases run in a suite named AnswerForms/GameHandshakeProbe, so the plain TESTs below
// can use the bare name for a suite of their own.
class GameHandshakeProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(GameHandshakeProbe, GetsItsOwnResultOnOneConnectionAndLeavesWithAnEndOfStream)
{
    const ProbeCase& probe = GetParam();
    FakeServer login(probe.address, kLoginServerPort,
                     FakeServerScript{testkit::capturedGreeting("login-greeting-11.hex"), 0ms, 0ms, Then::Hold, 0});
    FakeServer game(probe.address, kGameServerPort,
                    FakeServerScript{probe.answer, 0ms, 0ms, probe.then, probe.answerAfter});

    HostCheckerOptions options = testkit::quickCheckerOptions();
    if (probe.handshake)
        options.gameHandshake = parseGameHandshake(*probe.handshake);
    const std::vector<HostCheckResult> results = testkit::checkAll(options, {probe.address});
    ASSERT_EQ(results.size(), 1u);
    const HostCheckResult& result = results.front();

    EXPECT_TRUE(result.login.answered());
    ASSERT_TRUE(result.game.connectSeconds) << textLogOf(result);
    // Has to stop the test on a mismatch, as the block below dereferences the outcome.
    ASSERT_EQ(result.game.handshake.has_value(), probe.result.has_value());
    if (probe.result) {
        const GameHandshakeOutcome& outcome = *result.game.handshake;
        EXPECT_EQ(outcome.result, *probe.result) << outcome.summary;
        EXPECT_TRUE(result.game.handshakeSeconds);
        // The read takes what came, the whole frame at most.
        const std::size_t announced =
            probe.answer.size() >= 2 ? std::max<std::size_t>(2, probe.answer[0] | probe.answer[1] << 8) : 0;
        // In accepting_key_and_more the server sends 25 + 3 + 25 = 53 bytes and the first two
        // announce 25, so just the first 25 are expected. In half_a_frame_then_silence 25 are
        // announced but 10 come, so those 10 are. An empty answer makes announced 0 and the
        // expected bytes empty.
        EXPECT_EQ(outcome.answer, Bytes(probe.answer.begin(), probe.answer.begin() +
                                                                   std::min(probe.answer.size(), announced)));
    }
    EXPECT_EQ(result.ok(), probe.ok) << textLogOf(result);
    // The handshake's lines follow the game server's "online" line; without one the log is as ever.
    const std::string log = textLogOf(result);
    EXPECT_NE(log.find(probe.handshake ? "Game server seems to be online\nHandshake sent: "
                                       : "Game server seems to be online\n\n"),
              std::string::npos)
        << log;
    // The && keeps the row without a handshake from dereferencing its empty result; for that row
    // wrongChronicle() must be false.
    EXPECT_EQ(result.wrongChronicle(),
              probe.result && verdictOf(*probe.result) == HandshakeVerdict::WrongChronicle);

    // The server may accept after the check has ended; it still sees how the client left.
    if (probe.then != Then::Reset) {
        ASSERT_TRUE(game.waitForClosedConnections(1, 5s));
        // An end of stream and no reset mean that the client closed in order. The Reset row is
        // left out, as there the server itself breaks the connection.
        EXPECT_EQ(game.endsOfStreamSeen(), 1);
        EXPECT_EQ(game.resetsSeen(), 0);
    }
    EXPECT_EQ(login.connectionsAccepted(), 1);
    // The handshake goes over the connection that showed the server to be online; a second one
    // would raise this count.
    EXPECT_EQ(game.connectionsAccepted(), 1);
    const auto received = game.receivedByConnection();
    ASSERT_EQ(received.size(), 1u);
    // Compares all that came: the default check must have sent nothing, and a handshake nothing
    // beyond its seven bytes.
    EXPECT_EQ(received.front(), bytesFromHex(probe.sentHex));
}

constexpr auto Accepted = HandshakeResult::Accepted;

// Each row has a loopback address of its own, so its two servers share no address and port with
// another row's. sentHex follows from the handshake text: c4 means protocol 660, which is 0x294,
// hence 94020000 after the length and opcode. The two half_a_frame rows send the same 10 of 25
// bytes and differ only in what the server does next: holding the connection gives TimedOut,
// closing it gives NotAFrame. Rows with answerAfter 0 have no answer to hold back.
INSTANTIATE_TEST_SUITE_P(
    AnswerForms, GameHandshakeProbe,
    testing::Values(
        ProbeCase{"no_handshake_sends_nothing", "127.0.77.1", std::nullopt, "", {}, Then::Hold, 0, std::nullopt,
                  true},
        ProbeCase{"accepting_12", "127.0.77.2", "c1", "070000a3010000", bytesFromHex(kEarly12), Then::Hold,
                  kProtocolVersionSize, Accepted, true},
        ProbeCase{"accepting_20", "127.0.77.3", "c4", "07000094020000", bytesFromHex(kEarly20), Then::Hold,
                  kProtocolVersionSize, Accepted, true},
        ProbeCase{"accepting_25_early", "127.0.77.4", "interlude", "070000ea020000", bytesFromHex(kEarly25),
                  Then::Hold, kProtocolVersionSize, Accepted, true},
        ProbeCase{"accepting_28", "127.0.77.5", "interlude:744", "070000e8020000", bytesFromHex(kEarly28),
                  Then::Hold, kProtocolVersionSize, Accepted, true},
        ProbeCase{"accepting_25_later", "127.0.77.6", "high-five", "07000e11010000", bytesFromHex(kLater25),
                  Then::Hold, kProtocolVersionSize, Accepted, true},
        ProbeCase{"accepting_26", "127.0.77.7", "ertheia", "07000e62020000", bytesFromHex(kLater26), Then::Hold,
                  kProtocolVersionSize, Accepted, true},
        ProbeCase{"accepting_27", "127.0.77.8", "freya", "07000ed8000000", bytesFromHex(kLater27), Then::Hold,
                  kProtocolVersionSize, Accepted, true},
        ProbeCase{"accepting_33", "127.0.77.9", "gracia-final", "07000e57000000", bytesFromHex(kLater33),
                  Then::Hold, kProtocolVersionSize, Accepted, true},
        // What follows the frame is read and dropped before leaving, or the close would be a reset.
        ProbeCase{"accepting_key_and_more", "127.0.77.21", "high-five", "07000e11010000",
                  bytesFromHex(kLater25 + "030020" + kLater25), Then::Hold, kProtocolVersionSize, Accepted, true},
        ProbeCase{"refusing_key_then_close", "127.0.77.10", "epilogue", "07000e98000000",
                  bytesFromHex(kLater25Refusing), Then::Close, kProtocolVersionSize, HandshakeResult::Refused, true},
        ProbeCase{"short_refusal_then_close", "127.0.77.11", "high-five", "07000e11010000", bytesFromHex("04002e00"),
                  Then::Close, kProtocolVersionSize, HandshakeResult::ShortRefusal, true},
        ProbeCase{"close_packet_of_the_other_generation", "127.0.77.12", "interlude", "070000ea020000",
                  bytesFromHex("030020"), Then::Close, kProtocolVersionSize, HandshakeResult::ClosePacket, true},
        ProbeCase{"status_answer_then_close", "127.0.77.13", "interlude", "070000ea020000", bytesFromHex(kStatus71),
                  Then::Close, kProtocolVersionSize, HandshakeResult::StatusAnswer, true},
        ProbeCase{"closed_without_a_byte", "127.0.77.14", "interlude", "070000ea020000", {}, Then::Close, 0,
                  HandshakeResult::ClosedSilently, false},
        ProbeCase{"never_answers", "127.0.77.15", "interlude", "070000ea020000", {}, Then::Hold, 0,
                  HandshakeResult::TimedOut, false},
        ProbeCase{"half_a_frame_then_silence", "127.0.77.16", "high-five", "07000e11010000", firstOf(kLater25, 10),
                  Then::Hold, kProtocolVersionSize, HandshakeResult::TimedOut, false},
        ProbeCase{"half_a_frame_then_close", "127.0.77.17", "high-five", "07000e11010000", firstOf(kLater25, 10),
                  Then::Close, kProtocolVersionSize, HandshakeResult::NotAFrame, false},
        ProbeCase{"frame_of_40000_bytes", "127.0.77.18", "high-five", "07000e11010000", frameOfLength(40000, 0x2E),
                  Then::Hold, kProtocolVersionSize, HandshakeResult::NotAFrame, false},
        ProbeCase{"text_that_is_no_frame", "127.0.77.19", "interlude", "070000ea020000", bytesFromHex(kHttp),
                  Then::Close, kProtocolVersionSize, HandshakeResult::NotAFrame, false},
        ProbeCase{"reset", "127.0.77.20", "interlude", "070000ea020000", {}, Then::Reset, kProtocolVersionSize,
                  HandshakeResult::Reset, false}));

// Nothing is started on the game port of this address, so the connect is refused and there is no
// connection to send a handshake on: the outcome stays empty although one was asked for.
TEST(GameHandshakeProbe, ServerWithNoGameServerFailsTheProbeAsBefore)
{
    FakeServer login("127.0.77.30", kLoginServerPort,
                     FakeServerScript{testkit::capturedGreeting("login-greeting-11.hex"), 0ms, 0ms, Then::Hold, 0});
    HostCheckerOptions options = testkit::quickCheckerOptions();
    options.gameHandshake = parseGameHandshake("interlude");
    const std::vector<HostCheckResult> results = testkit::checkAll(options, {"127.0.77.30"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().game.state(), ProbeState::Refused);
    EXPECT_FALSE(results.front().game.handshake);
}

TEST(GameHandshakeProbe, ACheckCancelledBeforeItStartsStillSaysWhatItWasToSend)
{
    // Never greets: the first check holds the one place until its read time-out.
    FakeServer login("127.0.77.40", kLoginServerPort, FakeServerScript{});
    HostCheckerOptions options = testkit::quickCheckerOptions();
    // With a single place the second check has to wait behind the first, so the cancel reaches it
    // before it starts.
    options.maxInFlight = 1;
    options.gameHandshake = parseGameHandshake("freya");
    // Declared before checker and so destroyed after it, as the callbacks given to it hold
    // references to both promises.
    std::promise<HostCheckResult> first;
    std::promise<HostCheckResult> second;
    HostChecker checker(options);
    checker.check("127.0.77.40", [&](HostCheckResult result) { first.set_value(std::move(result)); });
    const CheckId waiting =
        checker.check("127.0.77.41", [&](HostCheckResult result) { second.set_value(std::move(result)); });
    checker.cancel(waiting);
    std::future<HostCheckResult> cancelled = second.get_future();
    // Bounded, and stops the test on failure, so that get() below cannot wait for ever.
    ASSERT_EQ(cancelled.wait_for(5s), std::future_status::ready);
    const HostCheckResult result = cancelled.get();
    EXPECT_EQ(result.game.state(), ProbeState::NotDone);
    // handshakeAsked tells what was to be sent and is filled in without a probe; handshake, the
    // outcome, stays empty.
    ASSERT_TRUE(result.game.handshakeAsked);
    EXPECT_EQ(result.game.handshakeAsked->chronicle, "freya");
    EXPECT_FALSE(result.game.handshake);
    EXPECT_EQ(first.get_future().wait_for(5s), std::future_status::ready);
}

// The earliest servers write the length bytes on their own before the rest: an answer may come in
// pieces, however small.
TEST(GameHandshakeProbe, AnAnswerThatComesAByteAtATimeIsReadWhole)
{
    FakeServer login("127.0.77.42", kLoginServerPort,
                     FakeServerScript{testkit::capturedGreeting("login-greeting-11.hex"), 0ms, 0ms, Then::Hold, 0});
    // The 12 bytes come in pieces, so the read may hold a single length byte; it has to go on to
    // the second before it knows the size, and then to the twelfth.
    FakeServer game("127.0.77.42", kGameServerPort,
                    FakeServerScript{bytesFromHex(kEarly12), 5ms, 0ms, Then::Hold, kProtocolVersionSize});
    HostCheckerOptions options = testkit::quickCheckerOptions();
    options.gameHandshake = parseGameHandshake("c1");
    const std::vector<HostCheckResult> results = testkit::checkAll(options, {"127.0.77.42"});
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results.front().game.handshake);
    EXPECT_EQ(results.front().game.handshake->result, HandshakeResult::Accepted)
        << results.front().game.handshake->summary;
    EXPECT_EQ(results.front().game.handshake->answer, bytesFromHex(kEarly12));
    // The close can reach the server after checkAll has returned; counted sooner, zero resets
    // would prove nothing.
    ASSERT_TRUE(game.waitForClosedConnections(1, 5s));
    EXPECT_EQ(game.resetsSeen(), 0);
}

} // namespace
} // namespace quellary
