/*
 * Turns a finished host check into the state, words and numbers that the status page and the
 * history keep. readCheck works everything out once into a CheckReading; showCheck and
 * storedCheckOf then copy from that reading, so page and history tell the same story about a
 * check. The helpers before them put failures, times and handshakes into words. Nothing is
 * remembered between calls: what was seen earlier lives in the ServerSummary that showCheck
 * updates.
 */
#include "app/status/check_state.h"

#include "check/greeting_decoder.h"
#include "check/recorded_run.h"

#include <cstdio>

namespace quellary::status {

namespace {

// With the digits a LAN's sub-millisecond times need, as the pages write latencies.
std::string millisecondsText(double seconds)
{
    // Below 10 ms three significant digits are kept, above that whole milliseconds: 0.0004213 s
    // gives "0.421 ms", 0.0123 s gives "12 ms".
    const double ms = seconds * 1000;
    char text[32];
    std::snprintf(text, sizeof text, ms < 10 ? "%.3g ms" : "%.0f ms", ms);
    return text;
}

// For a failure whose error code has no message of its own (a lookup that could not ask, say).
std::string_view stateWords(ProbeState state)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // state added later. Answered and Error have no words of their own and fall to "Failed.".
    switch (state) {
    case ProbeState::Refused:
        return "Connection refused.";
    case ProbeState::TimedOut:
        return "Timed out.";
    case ProbeState::Closed:
        return "Closed before the greeting was whole.";
    case ProbeState::Reset:
        return "Connection reset.";
    case ProbeState::Unreachable:
        return "Host unreachable.";
    case ProbeState::NotFound:
        return "Host not found.";
    case ProbeState::NotDone:
        return "Not done: the service ran short of its own resources.";
    case ProbeState::Answered:
    case ProbeState::Error:
        break;
    }
    return "Failed.";
}

std::string failureWords(const ServerProbe& probe)
{
    // The failure is read without a test, so call this only for a probe that did not answer, as
    // readCheck does.
    const std::string text = probe.failure->text();
    return text.empty() ? std::string(stateWords(probe.state())) : text;
}

// "interlude:746": the setting that would send what was sent.
std::string settingText(const GameHandshake& sent)
{
    return sent.chronicle + ":" + std::to_string(sent.protocol);
}

HandshakeSummary handshakeSummaryOf(const GameHandshakeOutcome& outcome)
{
    HandshakeSummary summary;
    summary.chronicle = outcome.sent.chronicle;
    summary.protocol = outcome.sent.protocol;
    summary.result = std::string(handshakeResultName(outcome.result));
    summary.verdict = std::string(handshakeVerdictName(outcome.verdict()));
    summary.message = outcome.summary;
    summary.answerBytes = outcome.answer.size();
    if (outcome.resultByte)
        summary.resultByte = *outcome.resultByte;
    return summary;
}

// The handshake's words as a reason: they name the game server already, most of them.
std::string handshakeReason(const std::string& summary)
{
    // Keeps the prefix from showing twice when the summary already begins with it.
    return summary.starts_with("Game server") ? summary : "Game server: " + summary;
}

} // namespace

CheckReading readCheck(const HostCheckResult& result, std::chrono::milliseconds slow, bool inMaintenance)
{
    CheckReading reading;
    const bool loginAnswered = result.login.answered();
    const bool gameAnswered = result.game.answered();
    // A missing connect time counts as 0. Connecting in 0.010 s and greeting in 0.030 s gives
    // 0.040 s, shown as "40 ms".
    if (loginAnswered && result.login.greetingSeconds)
        reading.latencySeconds = result.login.connectSeconds.value_or(0) + *result.login.greetingSeconds;

    // The reading holds these two names as views, so their text must outlive it.
    reading.loginState = probeStateName(result.login.state());
    reading.gameState = probeStateName(result.game.state());
    reading.login = loginAnswered ? "greeting read" : failureWords(result.login);
    if (loginAnswered && reading.latencySeconds)
        reading.login += " in " + millisecondsText(*reading.latencySeconds);
    reading.game = gameAnswered ? "accepted" : failureWords(result.game);
    if (gameAnswered && result.game.connectSeconds)
        reading.game += " in " + millisecondsText(*result.game.connectSeconds);

    // One reason per check, the login server's first: a game server failure becomes the reason
    // only when the login server answered.
    if (!loginAnswered)
        reading.reason = "Login server: " + failureWords(result.login);
    else if (!gameAnswered)
        reading.reason = "Game server: " + failureWords(result.game);

    // Must come after the plain wording above, which it replaces with the handshake's own. The
    // reason is replaced only where the game server's failure gave it, so a login failure stays
    // the reason.
    if (const std::optional<GameHandshakeOutcome>& handshake = result.game.handshake) {
        reading.gameHandshake = handshakeSummaryOf(*handshake);
        reading.game = handshake->summary;
        if (gameAnswered && result.game.connectSeconds)
            reading.game += ", in " + millisecondsText(*result.game.connectSeconds + result.game.handshakeSeconds.value_or(0));
        if (loginAnswered && !gameAnswered)
            reading.reason = handshakeReason(handshake->summary);
        if (gameAnswered && handshake->verdict() == HandshakeVerdict::WrongChronicle)
            reading.warning = handshake->summary + ". The game_handshake setting (" + settingText(handshake->sent) +
                ") looks wrong for this server: set its chronicle, or the protocol number it accepts.";
    }

    // Without a greeting greetingForm stays empty, which showCheck takes as the sign to keep the
    // earlier one.
    if (!result.login.greeting.empty()) {
        const DecodedGreeting greeting = decodeGreeting(result.login.greeting);
        reading.greetingForm = std::string(greetingFormName(greeting.form));
        reading.protocolRevision = greeting.revision;
    }

    // The order decides: maintenance hides any result, and a check not done is set apart before a
    // missing answer could count as partial or down. Only the login latency makes a server
    // degraded, and only above the limit: with slow at 500 ms, 0.5 s is still up. An answer
    // without a latency counts as up.
    if (inMaintenance)
        reading.state = ServerState::Maintenance;
    else if (result.notDone())
        reading.state = ServerState::NotDone;
    else if (loginAnswered && gameAnswered)
        reading.state = reading.latencySeconds && *reading.latencySeconds * 1000 > static_cast<double>(slow.count())
                            ? ServerState::Degraded
                            : ServerState::Up;
    else if (loginAnswered || gameAnswered)
        reading.state = ServerState::Partial;
    else
        reading.state = ServerState::Down;
    reading.logLines = logLinesOf(result);
    return reading;
}

void showCheck(ServerSummary& summary, const CheckReading& reading, std::int64_t time)
{
    summary.state = reading.state;
    summary.login = reading.login;
    summary.game = reading.game;
    summary.loginState = reading.loginState;
    summary.gameState = reading.gameState;
    summary.latencySeconds = reading.latencySeconds;
    summary.gameHandshake = reading.gameHandshake;
    summary.warning = reading.warning;
    // Form and revision change together, so a revision is never shown beside the form of another
    // greeting.
    if (!reading.greetingForm.empty()) {
        summary.greetingForm = reading.greetingForm;
        summary.protocolRevision = reading.protocolRevision;
    }
    summary.lastCheck = time;
}

StoredCheck storedCheckOf(const std::string& slug, const CheckReading& reading, std::int64_t time,
                          std::int64_t localDay, std::chrono::seconds span)
{
    StoredCheck stored;
    stored.slug = slug;
    stored.time = time;
    stored.localDay = localDay;
    stored.state = reading.state;
    stored.latencySeconds = reading.latencySeconds;
    stored.reason = reading.reason;
    stored.spanSeconds = span.count();
    return stored;
}

} // namespace quellary::status
