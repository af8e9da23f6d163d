#pragma once

#include "check/game_chronicle.h"
#include "check/probe_failure.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellary {

// How the read of the game server's answer to ProtocolVersion ended.
enum class AnswerEnd {
    WholeFrame, // one whole frame came (or its first two bytes, when they announce no frame)
    Closed,     // the server closed before the frame was whole
    TimedOut,   // the frame was not whole within the read time-out
    Reset,      // the server reset the connection
    Failed,     // any other failure of sending or reading
};

struct AnswerRead {
    AnswerEnd end = AnswerEnd::Failed;
    std::vector<std::uint8_t> bytes;     // what came, up to the whole frame
    std::optional<ProbeFailure> failure; // the socket's failure, for TimedOut, Reset and Failed
    bool moreMayWait = true;             // false when the last read left nothing waiting
};

// What the handshake found out.
enum class HandshakeResult {
    Accepted,        // a key packet of the chronicle's generation that accepts the protocol
    Refused,         // a key packet that refuses it
    ShortRefusal,    // the 4-byte refusal
    ClosePacket,     // a close packet
    StatusAnswer,    // a status answer
    OtherGeneration, // a key packet of the other opcode generation
    ClosedSilently,  // accepted the connection, closed it without a byte
    TimedOut,        // no whole frame within the read time-out
    NotAFrame,       // bytes that are no frame of a game server
    Reset,           // the connection was reset
    Failed,          // sending or reading failed otherwise
};

// "accepted", "refused", "short_refusal", "close_packet", "status_answer", "other_generation",
// "closed_silently", "timed_out", "not_a_frame", "reset", "error".
std::string_view handshakeResultName(HandshakeResult result);
// Every result, in the order above.
std::span<const HandshakeResult> allHandshakeResults();

// What a result says of the game server.
enum class HandshakeVerdict {
    Healthy,        // a game server for this chronicle answered
    WrongChronicle, // a game server answered, but not for this chronicle: up, with a warning
    NotAnswered,    // no game server answered
};

HandshakeVerdict verdictOf(HandshakeResult result);
// "healthy", "wrong_chronicle", "not_answered".
std::string_view handshakeVerdictName(HandshakeVerdict verdict);

struct GameHandshakeOutcome {
    GameHandshake sent;
    HandshakeResult result = HandshakeResult::Failed;
    std::vector<std::uint8_t> answer;       // the bytes that came, the whole frame at most
    std::optional<std::uint8_t> resultByte; // of a key packet or the short refusal
    std::string summary;                    // the result in words, for people
    std::optional<ProbeFailure> failure;    // the game probe's failure when no game server answered

    HandshakeVerdict verdict() const { return verdictOf(result); }
};

// The outcome of the read of the answer to sent.
GameHandshakeOutcome gameHandshakeOutcome(const GameHandshake& sent, const AnswerRead& read);

} // namespace quellary
