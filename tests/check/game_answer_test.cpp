/*
 * Checks, without opening a socket, how a game server's answer is decoded and judged. bytesFromHex
 * turns hex text into a frame, from which decodeGameAnswer must give the form, generation and
 * result byte. parseGameHandshake reads text such as "interlude:744" into a handshake, and
 * protocolVersionPacket writes that out as bytes. gameHandshakeOutcome joins the two sides: it
 * weighs what was read, and how the read ended, against the handshake sent.
 */
#include "check/game_answer.h"
#include "check/game_chronicle.h"
#include "check/game_handshake.h"

#include "check/socket_failure.h"
#include "tests/support/hex_bytes.h"

#include <gtest/gtest.h>

namespace quellary {
namespace {

using testkit::bytesFromHex;
using Bytes = std::vector<std::uint8_t>;

// Copies the packet into the vector type that bytesFromHex gives, so that EXPECT_EQ can compare
// the two. The array type holds callers to exactly seven bytes.
Bytes asBytes(const std::array<std::uint8_t, 7>& packet)
{
    return Bytes(packet.begin(), packet.end());
}

// Answers as the servers write them, field by field (see the comments), not as the decoder
// reads them.
const std::string kEarlyKey8 = "94350000a16c5487";

// One answer as hex, its two length bytes included, and all that decoding must yield. An empty
// generation or resultByte is itself an expectation: short_refusal has result byte 0 but no
// generation, although its opcode is 0x2E like that of the Later keys.
struct AnswerCase {
    const char* name;
    std::string hex;
    GameAnswerForm form;
    std::optional<OpcodeGeneration> generation;
    std::optional<std::uint8_t> resultByte;
};

// GoogleTest finds this through the argument's namespace and prints the row's name in a failure;
// without it the parameter would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const AnswerCase& answer)
{
    return out << answer.name;
}

class GameAnswerForms : public testing::TestWithParam<AnswerCase> {};

TEST_P(GameAnswerForms, DecodeToTheirForm)
{
    const AnswerCase& answer = GetParam();
    const DecodedGameAnswer decoded = decodeGameAnswer(bytesFromHex(answer.hex));
    // A wrong form is printed with the decoder's own reason, which tells a rejected frame from one
    // taken for another form.
    EXPECT_EQ(decoded.form, answer.form) << decoded.whyUnrecognised;
    EXPECT_EQ(decoded.generation, answer.generation);
    EXPECT_EQ(decoded.resultByte, answer.resultByte);
    EXPECT_EQ(decoded.whyUnrecognised.empty(), answer.form != GameAnswerForm::Unrecognised);
}

constexpr auto Early = OpcodeGeneration::Early;
constexpr auto Later = OpcodeGeneration::Later;
constexpr auto Key = GameAnswerForm::KeyPacket;
constexpr auto None = GameAnswerForm::Unrecognised;

// The first two bytes are the frame's length, low byte first, and count themselves: in later_25,
// 1900 is 0x0019 = 25 = 2 length + 1 opcode + 1 result + 8 key + 4 + 4 + 1 + 4. status_71 adds 4
// bytes and 88 hex digits, which are 44 bytes, to the 23 of status_23. The None rows include
// lengths that differ from the bytes present, an unknown opcode, a key opcode with a length no key
// has, and a result byte of 2.
INSTANTIATE_TEST_SUITE_P(
    ServerAnswers, GameAnswerForms,
    testing::Values(
        // opcode, result, fixed 8-byte key
        AnswerCase{"early_12", "0c00" "00" "01" + kEarlyKey8, Key, Early, 1},
        // ... then int 1, int 1
        AnswerCase{"early_20", "1400" "00" "01" + kEarlyKey8 + "01000000" "01000000", Key, Early, 1},
        AnswerCase{"early_20_refusing", "1400" "00" "00" + kEarlyKey8 + "01000000" "01000000", Key, Early, 0},
        // 8 key bytes, int 0 (no cipher), int server id, byte 1, int 0
        AnswerCase{"early_25", "1900" "00" "01" "0102030405060708" "00000000" "01000000" "01" "00000000", Key,
                   Early, 1},
        // opcode, 01 always, 16-byte key, int 1, byte 1
        AnswerCase{"early_25_sixteen_byte_key", "1900" "00" "01" "0102030405060708c8279301a16c3197" "01000000" "01",
                   Key, Early, 1},
        // 16-byte key, int 1, int 1
        AnswerCase{"early_28", "1c00" "00" "01" "0102030405060708c8279301a16c3197" "01000000" "01000000", Key,
                   Early, 1},
        // 0x2E, result, 8 key bytes, int 1, int server id, byte 1, int 0
        AnswerCase{"later_25", "1900" "2e" "01" "0102030405060708" "01000000" "01000000" "01" "00000000", Key,
                   Later, 1},
        AnswerCase{"later_25_refusing", "1900" "2e" "00" "0102030405060708" "01000000" "01000000" "01" "00000000",
                   Key, Later, 0},
        // ... then isClassic
        AnswerCase{"later_26", "1a00" "2e" "01" "0102030405060708" "01000000" "01000000" "01" "00000000" "01", Key,
                   Later, 1},
        // 8 key bytes, int 1, int server id, byte 0, int 0, byte isClassic, byte 0
        AnswerCase{"later_27", "1b00" "2e" "01" "0102030405060708" "01000000" "01000000" "00" "00000000" "01" "00",
                   Key, Later, 1},
        // 16-byte key, int 1, int 0, byte 0, int 0
        AnswerCase{"later_33", "2100" "2e" "01" "0102030405060708c8279301a16c3197" "01000000" "00000000" "00"
                               "00000000",
                   Key, Later, 1},
        AnswerCase{"short_refusal", "04002e00", GameAnswerForm::ShortRefusal, std::nullopt, 0},
        AnswerCase{"close_0x20", "030020", GameAnswerForm::ClosePacket, std::nullopt, std::nullopt},
        AnswerCase{"close_0x26", "030026", GameAnswerForm::ClosePacket, std::nullopt, std::nullopt},
        AnswerCase{"close_0x36", "030036", GameAnswerForm::ClosePacket, std::nullopt, std::nullopt},
        // opcode 0, world 1, max online, online, online, private stores
        AnswerCase{"status_23", "1700" "00" "01000000" "49010000" "32000000" "32000000" "06000000",
                   GameAnswerForm::StatusAnswer, std::nullopt, std::nullopt},
        // ... with the 48 bytes of filler
        AnswerCase{"status_71",
                   "4700" "00" "01000000" "49010000" "32000000" "32000000" "06000000" "30002c00" +
                       std::string(88, '0'),
                   GameAnswerForm::StatusAnswer, std::nullopt, std::nullopt},
        AnswerCase{"empty", "", None, std::nullopt, std::nullopt},
        AnswerCase{"one_byte", "19", None, std::nullopt, std::nullopt},
        AnswerCase{"length_of_itself_only", "0200", None, std::nullopt, std::nullopt},
        AnswerCase{"length_zero", "0000", None, std::nullopt, std::nullopt},
        AnswerCase{"unknown_opcode", "030055", None, std::nullopt, std::nullopt},
        AnswerCase{"key_length_odd_result", "1900" "2e" "02" "0102030405060708" "01000000" "01000000" "01"
                                            "00000000",
                   None, std::nullopt, std::nullopt},
        AnswerCase{"key_opcode_odd_length", "0600" "00" "01020304", None, std::nullopt, std::nullopt},
        AnswerCase{"shorter_than_announced", "1900" "2e" "01" "01020304", None, std::nullopt, std::nullopt},
        AnswerCase{"longer_than_announced", "04002e0000", None, std::nullopt, std::nullopt},
        AnswerCase{"http_text", "485454502f312e3020343030", None, std::nullopt, std::nullopt}));

// The frame is whole and starts like an accepting Later key, so neither missing bytes nor its
// opcode can be why it is rejected; what is left is its size. 40000 is 0x9C40, so it begins 40 9C,
// and a length read as a signed 16-bit number would come out as -25536.
TEST(GameAnswer, AFrameLongerThanServersSendIsNone)
{
    Bytes frame(40000, 0);
    frame[0] = static_cast<std::uint8_t>(40000 & 0xFF);
    frame[1] = static_cast<std::uint8_t>(40000 >> 8);
    frame[2] = 0x2E;
    frame[3] = 0x01;
    const DecodedGameAnswer decoded = decodeGameAnswer(frame);
    EXPECT_EQ(decoded.form, GameAnswerForm::Unrecognised);
    EXPECT_NE(decoded.whyUnrecognised.find("40000"), std::string::npos) << decoded.whyUnrecognised;
}

// Each packet is its length 7, an opcode, 00 for Early and 0e for Later, and the protocol as four
// bytes, low byte first: 746 is 0x2EA, hence ea020000. The names must be ones parseGameHandshake
// knows, as its result is dereferenced at once.
TEST(GameChronicle, ProtocolVersionBytesAreTheClients)
{
    // Interlude 746 and High Five 273 as the clients send them.
    EXPECT_EQ(testkit::bytesFromHex("070000ea020000"),
              asBytes(protocolVersionPacket(*parseGameHandshake("interlude"))));
    EXPECT_EQ(testkit::bytesFromHex("07000e11010000"),
              asBytes(protocolVersionPacket(*parseGameHandshake("high-five"))));
    // A number after the colon replaces only the protocol, here by 744 or 0x2E8; the opcode still
    // comes from the chronicle's generation.
    EXPECT_EQ(testkit::bytesFromHex("070000e8020000"),
              asBytes(protocolVersionPacket(*parseGameHandshake("interlude:744"))));
    // Built by hand because the parser takes no negative number. The lowest 32-bit value is
    // written as a subtraction since 2147483648 does not fit an int; its bytes are 0x80000000,
    // sent as 00000080.
    EXPECT_EQ(testkit::bytesFromHex("07000e00000080"),
              asBytes(protocolVersionPacket(GameHandshake{"x", Later, -2147483647 - 1})));
}

// A name matches in either letter case and comes back in lower case. Without a number it brings
// its default protocol; with one it still sets the generation: Interlude:744 reads as interlude,
// Early, 744.
TEST(GameChronicle, NamesAndNumbersAreRead)
{
    struct Named {
        const char* text;
        const char* chronicle;
        OpcodeGeneration generation;
        std::int32_t protocol;
    };
    for (const Named& named : {Named{"c4", "c4", Early, 660}, Named{"interlude", "interlude", Early, 746},
                               Named{"Interlude:744", "interlude", Early, 744},
                               Named{"gracia-final", "gracia-final", Later, 87},
                               Named{"epilogue", "epilogue", Later, 152}, Named{"freya", "freya", Later, 216},
                               Named{"HIGH-FIVE", "high-five", Later, 273},
                               Named{"high-five:267", "high-five", Later, 267},
                               Named{"ertheia", "ertheia", Later, 610},
                               Named{"c4:2147483647", "c4", Early, 2147483647}, Named{"c4:0", "c4", Early, 0}}) {
        const std::optional<GameHandshake> read = parseGameHandshake(named.text);
        ASSERT_TRUE(read) << named.text;
        EXPECT_EQ(read->chronicle, named.chronicle) << named.text;
        EXPECT_EQ(read->generation, named.generation) << named.text;
        EXPECT_EQ(read->protocol, named.protocol) << named.text;
    }
    // Refused are an unknown or missing name, a colon without a number, signs, trailing text and
    // blanks. 2147483648 is one above the largest accepted number and must not wrap to a negative
    // protocol.
    for (const char* wrong : {"", "kamael", "interlude:", ":746", "interlude:-2", "interlude:2147483648",
                              "interlude:74x", "interlude:+746", "interlude:746:1", "interlude ", "high five"})
        EXPECT_FALSE(parseGameHandshake(wrong)) << '"' << wrong << '"';
}

// Looks for each known chronicle with its default protocol, as in "interlude (746)". Extra text in
// the list or another order does not fail the test.
TEST(GameChronicle, TheListNamesEveryChronicle)
{
    const std::string list = chronicleListText();
    for (const Chronicle& chronicle : knownChronicles())
        EXPECT_NE(list.find(std::string(chronicle.name) + " (" + std::to_string(chronicle.defaultProtocol) + ")"),
                  std::string::npos)
            << chronicle.name;
}

// What a read left behind and the result it must lead to: end tells how the read stopped, hex
// holds the bytes that had come by then, which may be none or a cut frame.
struct ReadCase {
    const char* name;
    const char* chronicle;
    AnswerEnd end;
    std::string hex;
    HandshakeResult result;
};

std::ostream& operator<<(std::ostream& out, const ReadCase& read)
{
    return out << read.name;
}

class HandshakeOutcomes : public testing::TestWithParam<ReadCase> {};

TEST_P(HandshakeOutcomes, NameWhatCame)
{
    const ReadCase& read = GetParam();
    const GameHandshake sent = *parseGameHandshake(read.chronicle);
    AnswerRead answer{read.end, bytesFromHex(read.hex), std::nullopt};
    // Only a reset brings a failure of its own; after a time-out or a close, gameHandshakeOutcome
    // has just the end and the bytes to go by.
    if (read.end == AnswerEnd::Reset)
        answer.failure = probeFailureWithMessage(ProbeState::Reset, "reset");
    const GameHandshakeOutcome outcome = gameHandshakeOutcome(sent, answer);
    EXPECT_EQ(outcome.result, read.result) << outcome.summary;
    EXPECT_EQ(outcome.answer, answer.bytes);
    EXPECT_FALSE(outcome.summary.empty());
    // Only an answer of no game server fails the probe.
    EXPECT_EQ(outcome.failure.has_value(), outcome.verdict() == HandshakeVerdict::NotAnswered);
    if (outcome.verdict() == HandshakeVerdict::WrongChronicle) {
        EXPECT_NE(outcome.summary.find("not for this chronicle"), std::string::npos) << outcome.summary;
    }
}

const std::string kLaterAccepting = "1900" "2e" "01" "0102030405060708" "01000000" "01000000" "01" "00000000";
const std::string kEarlyAccepting = "1c00" "00" "01" "0102030405060708c8279301a16c3197" "01000000" "01000000";

// The end of the read decides as much as the bytes. Of a frame that announces 0x1c = 28 bytes,
// three followed by a close give NotAFrame, but four followed by silence give TimedOut. In
// no_frame the length is 1, less than the two length bytes themselves, so the result is NotAFrame
// although the read ended as WholeFrame. kLaterAccepting serves two rows: Accepted after
// high-five, OtherGeneration after interlude.
INSTANTIATE_TEST_SUITE_P(
    Reads, HandshakeOutcomes,
    testing::Values(
        ReadCase{"accepting_key", "high-five", AnswerEnd::WholeFrame, kLaterAccepting, HandshakeResult::Accepted},
        ReadCase{"accepting_early_key", "interlude", AnswerEnd::WholeFrame, kEarlyAccepting,
                 HandshakeResult::Accepted},
        ReadCase{"refusing_key", "high-five", AnswerEnd::WholeFrame,
                 "1900" "2e" "00" "0102030405060708" "01000000" "01000000" "01" "00000000", HandshakeResult::Refused},
        ReadCase{"other_generations_key", "interlude", AnswerEnd::WholeFrame, kLaterAccepting,
                 HandshakeResult::OtherGeneration},
        ReadCase{"short_refusal", "high-five", AnswerEnd::WholeFrame, "04002e00", HandshakeResult::ShortRefusal},
        ReadCase{"close_packet", "interlude", AnswerEnd::WholeFrame, "030026", HandshakeResult::ClosePacket},
        ReadCase{"status_answer", "interlude", AnswerEnd::WholeFrame,
                 "1700" "00" "01000000" "49010000" "32000000" "32000000" "06000000", HandshakeResult::StatusAnswer},
        ReadCase{"no_frame", "interlude", AnswerEnd::WholeFrame, "0100", HandshakeResult::NotAFrame},
        ReadCase{"closed_silently", "interlude", AnswerEnd::Closed, "", HandshakeResult::ClosedSilently},
        ReadCase{"closed_in_a_frame", "interlude", AnswerEnd::Closed, "1c0000", HandshakeResult::NotAFrame},
        ReadCase{"silence", "interlude", AnswerEnd::TimedOut, "", HandshakeResult::TimedOut},
        ReadCase{"half_a_frame", "interlude", AnswerEnd::TimedOut, "1c000001", HandshakeResult::TimedOut},
        ReadCase{"reset", "interlude", AnswerEnd::Reset, "", HandshakeResult::Reset}));

TEST(HandshakeOutcome, SaysHowMuchOfAFrameCame)
{
    const GameHandshake sent = *parseGameHandshake("interlude");
    // Five bytes came, and the first two, 1c00, announce 28: hence "5 of 28 bytes".
    const GameHandshakeOutcome half =
        gameHandshakeOutcome(sent, AnswerRead{AnswerEnd::TimedOut, bytesFromHex("1c00000102"), std::nullopt});
    EXPECT_NE(half.summary.find("5 of 28 bytes"), std::string::npos) << half.summary;
    // A whole frame of 0x14 = 20 bytes, 2 + 1 + 1 + 8 + 4 + 4, with result byte 0. The summary
    // names the protocol sent, which for interlude without a number is 746.
    const GameHandshakeOutcome refused =
        gameHandshakeOutcome(sent, AnswerRead{AnswerEnd::WholeFrame, bytesFromHex("1400" "00" "00" + kEarlyKey8 +
                                                                                  "01000000" "01000000"),
                                              std::nullopt});
    EXPECT_NE(refused.summary.find("refuses protocol 746"), std::string::npos) << refused.summary;
    EXPECT_EQ(refused.resultByte, 0);
}

} // namespace
} // namespace quellary
