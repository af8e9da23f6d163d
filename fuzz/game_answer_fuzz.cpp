// Game server answer decoder. Properties, for any bytes:
// - decoding never crashes and gives the same result twice;
// - an unrecognised answer has no field set and says why;
// - a recognised one is one whole frame (its length bytes give its size) of at most 32768 bytes,
//   of a size and opcode its form has; a key packet's result byte is the byte after its opcode,
//   and its generation the one its opcode names;
// - the handshake's outcome for those bytes, however the read ended, fails the probe exactly when
//   no game server answered, and is healthy only for an accepting key packet of the generation sent.
#include "check/game_answer.h"
#include "check/game_handshake.h"
#include "fuzz/fuzz_check.h"

#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace quellary;
using quellary::fuzz::require;

void checkRecognised(std::span<const std::uint8_t> frame, const DecodedGameAnswer& decoded)
{
    require(frame.size() >= 3 && frame.size() <= kLongestGameFrame, "a frame's size");
    require(gameFrameLength(frame[0], frame[1]) == frame.size(), "one whole frame");
    require(decoded.whyUnrecognised.empty(), "no reason when recognised");
    const std::size_t size = frame.size();
    switch (decoded.form) {
    case GameAnswerForm::KeyPacket:
        require(size == 12 || size == 20 || (size >= 25 && size <= 28) || size == 33, "a key packet's size");
        require(frame[2] == 0x00 || frame[2] == 0x2E, "a key packet's opcode");
        require(decoded.generation ==
                    (frame[2] == 0x00 ? OpcodeGeneration::Early : OpcodeGeneration::Later),
                "the generation its opcode names");
        require(decoded.resultByte == frame[3] && frame[3] <= 1, "the result byte as sent");
        break;
    case GameAnswerForm::ShortRefusal:
        require(size == 4 && frame[2] == 0x2E && frame[3] == 0 && decoded.resultByte == 0, "04 00 2E 00");
        break;
    case GameAnswerForm::ClosePacket:
        require(size == 3 && !decoded.resultByte, "a close packet's size");
        break;
    case GameAnswerForm::StatusAnswer:
        require(size >= 7 && (frame[2] == 0x00 || frame[2] == 0x2E) && frame[3] == 1 && frame[4] == 0 &&
                    frame[5] == 0 && frame[6] == 0,
                "a status answer opens with world 1");
        break;
    case GameAnswerForm::Unrecognised:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> frame(data, size);
    const DecodedGameAnswer decoded = decodeGameAnswer(frame);
    const DecodedGameAnswer again = decodeGameAnswer(frame);
    require(decoded.form == again.form && decoded.generation == again.generation &&
                decoded.resultByte == again.resultByte && decoded.whyUnrecognised == again.whyUnrecognised,
            "the same result twice");
    if (decoded.form == GameAnswerForm::Unrecognised)
        require(!decoded.generation && !decoded.resultByte && !decoded.whyUnrecognised.empty(),
                "no field when unrecognised, and a reason");
    else
        checkRecognised(frame, decoded);

    const std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
    for (const OpcodeGeneration generation : {OpcodeGeneration::Early, OpcodeGeneration::Later}) {
        const GameHandshake sent{"fuzzed", generation, 746};
        for (const AnswerEnd end :
             {AnswerEnd::WholeFrame, AnswerEnd::Closed, AnswerEnd::TimedOut, AnswerEnd::Reset, AnswerEnd::Failed}) {
            const GameHandshakeOutcome outcome = gameHandshakeOutcome(sent, AnswerRead{end, bytes, std::nullopt});
            require(outcome.failure.has_value() == (outcome.verdict() == HandshakeVerdict::NotAnswered),
                    "a failure exactly when no game server answered");
            require(!outcome.summary.empty(), "a summary always");
            const bool accepting = end == AnswerEnd::WholeFrame && decoded.form == GameAnswerForm::KeyPacket &&
                decoded.generation == generation && decoded.resultByte == 1;
            require((outcome.result == HandshakeResult::Accepted) == accepting,
                    "healthy only for an accepting key packet of the generation sent");
            require(end == AnswerEnd::WholeFrame || outcome.verdict() == HandshakeVerdict::NotAnswered,
                    "no frame read whole, no game server");
        }
    }
    return 0;
}
