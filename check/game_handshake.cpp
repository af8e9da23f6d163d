/*
 * Turns the way a read ended, and the bytes it brought, into a result, a sentence for people and,
 * when no game server answered, a failure for the probe. A whole frame goes through the frame
 * decoder and is then judged against the handshake that was sent; the other endings are judged by
 * how they ended and whether anything came. Verdicts are derived from the result alone, so result
 * and failure have to be set consistently: results with the verdict NotAnswered carry a failure,
 * the others leave it empty. The functions do no input or output themselves and keep nothing
 * between calls.
 */
#include "check/game_handshake.h"

#include "check/game_answer.h"
#include "check/socket_failure.h"

#include <array>

namespace quellary {
namespace {

// Kept by hand in the order of the enum. Nothing ties the two together, so a new result has to be
// added here as well, or callers that walk this list will miss it.
constexpr std::array kResults{
    HandshakeResult::Accepted,       HandshakeResult::Refused,        HandshakeResult::ShortRefusal,
    HandshakeResult::ClosePacket,    HandshakeResult::StatusAnswer,   HandshakeResult::OtherGeneration,
    HandshakeResult::ClosedSilently, HandshakeResult::TimedOut,       HandshakeResult::NotAFrame,
    HandshakeResult::Reset,          HandshakeResult::Failed,
};

// Callers join this to a std::string, not to a bare literal, because two character pointers cannot
// be added.
constexpr const char* kWrongChronicle = "A Lineage II game server answered, but not for this chronicle: ";

std::string protocolText(const GameHandshake& sent)
{
    return "protocol " + std::to_string(sent.protocol);
}

// "10 of 25 bytes of a frame", or "1 byte" when not even the length came whole.
std::string partText(const std::vector<std::uint8_t>& bytes)
{
    // Both length bytes are needed before gameFrameLength can be asked; this also keeps bytes[1]
    // within bounds.
    if (bytes.size() < 2)
        return std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes");
    return std::to_string(bytes.size()) + " of " + std::to_string(gameFrameLength(bytes[0], bytes[1])) +
        " bytes of a frame";
}

void fromFrame(GameHandshakeOutcome& outcome, const std::vector<std::uint8_t>& frame)
{
    const DecodedGameAnswer decoded = decodeGameAnswer(frame);
    // Copied before the forms are told apart, so a key packet of the other generation keeps its
    // result byte in the outcome too.
    outcome.resultByte = decoded.resultByte;
    const std::string protocol = protocolText(outcome.sent);
    switch (decoded.form) {
    case GameAnswerForm::KeyPacket:
        // The generation is judged before the result byte. If interlude was sent and a key packet
        // with opcode 0x2E and result byte 1 comes back, the result is OtherGeneration, not
        // Accepted.
        if (decoded.generation != outcome.sent.generation) {
            outcome.result = HandshakeResult::OtherGeneration;
            outcome.summary = kWrongChronicle + std::string("a key packet of the chronicles ") +
                (decoded.generation == OpcodeGeneration::Early ? "up to Interlude" : "from The Kamael on");
        } else if (decoded.resultByte == 1) {
            outcome.result = HandshakeResult::Accepted;
            outcome.summary = "Game server answered: a key packet that accepts " + protocol;
        } else {
            // The decoder lets only 0 and 1 through as a key packet's result byte, so it is 0
            // here.
            outcome.result = HandshakeResult::Refused;
            outcome.summary = kWrongChronicle + std::string("a key packet that refuses ") + protocol;
        }
        return;
    case GameAnswerForm::ShortRefusal:
        outcome.result = HandshakeResult::ShortRefusal;
        outcome.summary = kWrongChronicle + std::string("the short refusal of ") + protocol;
        return;
    case GameAnswerForm::ClosePacket:
        outcome.result = HandshakeResult::ClosePacket;
        outcome.summary = kWrongChronicle + std::string("a close packet");
        return;
    case GameAnswerForm::StatusAnswer:
        outcome.result = HandshakeResult::StatusAnswer;
        outcome.summary = kWrongChronicle + std::string("a status answer");
        return;
    case GameAnswerForm::Unrecognised:
        outcome.result = HandshakeResult::NotAFrame;
        outcome.summary = "Game server's answer is no frame of a game server: " + decoded.whyUnrecognised;
        // The one form that sets a failure: for the others a game server did answer, even if for
        // another chronicle.
        outcome.failure = probeFailureWithMessage(ProbeState::Error, outcome.summary);
        return;
    }
}

} // namespace

std::string_view handshakeResultName(HandshakeResult result)
{
    switch (result) {
    case HandshakeResult::Accepted:
        return "accepted";
    case HandshakeResult::Refused:
        return "refused";
    case HandshakeResult::ShortRefusal:
        return "short_refusal";
    case HandshakeResult::ClosePacket:
        return "close_packet";
    case HandshakeResult::StatusAnswer:
        return "status_answer";
    case HandshakeResult::OtherGeneration:
        return "other_generation";
    case HandshakeResult::ClosedSilently:
        return "closed_silently";
    case HandshakeResult::TimedOut:
        return "timed_out";
    case HandshakeResult::NotAFrame:
        return "not_a_frame";
    case HandshakeResult::Reset:
        return "reset";
    case HandshakeResult::Failed:
        // Failed leaves the switch and shares the closing return, so its name is "error" and not
        // "failed".
        break;
    }
    return "error";
}

std::span<const HandshakeResult> allHandshakeResults()
{
    return kResults;
}

// The middle group holds the answers that a game server gave but that do not accept this
// handshake. A result moved between groups must also have its failure set or left out to match in
// gameHandshakeOutcome.
HandshakeVerdict verdictOf(HandshakeResult result)
{
    switch (result) {
    case HandshakeResult::Accepted:
        return HandshakeVerdict::Healthy;
    case HandshakeResult::Refused:
    case HandshakeResult::ShortRefusal:
    case HandshakeResult::ClosePacket:
    case HandshakeResult::StatusAnswer:
    case HandshakeResult::OtherGeneration:
        return HandshakeVerdict::WrongChronicle;
    case HandshakeResult::ClosedSilently:
    case HandshakeResult::TimedOut:
    case HandshakeResult::NotAFrame:
    case HandshakeResult::Reset:
    case HandshakeResult::Failed:
        break;
    }
    return HandshakeVerdict::NotAnswered;
}

std::string_view handshakeVerdictName(HandshakeVerdict verdict)
{
    switch (verdict) {
    case HandshakeVerdict::Healthy:
        return "healthy";
    case HandshakeVerdict::WrongChronicle:
        return "wrong_chronicle";
    case HandshakeVerdict::NotAnswered:
        break;
    }
    return "not_answered";
}

GameHandshakeOutcome gameHandshakeOutcome(const GameHandshake& sent, const AnswerRead& read)
{
    GameHandshakeOutcome outcome;
    outcome.sent = sent;
    // Kept for each way the read can end, so a partial answer can still be shown.
    outcome.answer = read.bytes;
    switch (read.end) {
    case AnswerEnd::WholeFrame:
        // The frame may be just two bytes. 01 00 announces a length of 1, which the decoder
        // rejects, and the result becomes NotAFrame with "a length of 1, shorter than a frame" in
        // the summary.
        fromFrame(outcome, read.bytes);
        return outcome;
    case AnswerEnd::Closed:
        // No bytes at all is a result of its own; a frame that was cut off counts as NotAFrame.
        if (read.bytes.empty()) {
            outcome.result = HandshakeResult::ClosedSilently;
            outcome.summary = "Game server accepted the connection but closed it without answering";
            outcome.failure = probeFailureWithMessage(ProbeState::Closed, outcome.summary);
        } else {
            // Ten bytes that begin with 19 00 read as "it closed after 10 of 25 bytes of a frame".
            // The probe state is Closed here, while a whole but unrecognised frame gives Error.
            outcome.result = HandshakeResult::NotAFrame;
            outcome.summary = "Game server's answer is no frame of a game server: it closed after " +
                partText(read.bytes);
            outcome.failure = probeFailureWithMessage(ProbeState::Closed, outcome.summary);
        }
        return outcome;
    case AnswerEnd::TimedOut:
        outcome.result = HandshakeResult::TimedOut;
        // A partial frame does not change the result, only the wording.
        outcome.summary = read.bytes.empty()
            ? std::string("Game server did not answer the handshake within the read time-out")
            : "Game server did not answer the handshake within the read time-out: only " + partText(read.bytes) +
                " came";
        break;
    case AnswerEnd::Reset:
        // Bytes that came before the reset do not alter the result or the summary; they remain in
        // answer.
        outcome.result = HandshakeResult::Reset;
        outcome.summary = "Game server reset the connection instead of answering the handshake";
        break;
    case AnswerEnd::Failed:
        outcome.result = HandshakeResult::Failed;
        outcome.summary = "The handshake failed";
        break;
    }
    // Reached by TimedOut, Reset and Failed only, as the other endings have returned. The socket's
    // own failure is preferred; without one, the summary becomes the message.
    outcome.failure = read.failure ? *read.failure : probeFailureWithMessage(ProbeState::Error, outcome.summary);
    // Only the summary for Failed is too general to stand alone, so it gets the socket's text
    // after a colon. The test for empty text avoids a summary that ends in a bare colon.
    if (read.failure && !read.failure->text().empty() && outcome.result == HandshakeResult::Failed)
        outcome.summary += ": " + read.failure->text();
    return outcome;
}

} // namespace quellary
