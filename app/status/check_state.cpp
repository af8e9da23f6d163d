#include "app/status/check_state.h"

#include "check/greeting_decoder.h"
#include "check/recorded_run.h"

#include <cstdio>

namespace quellary::status {

namespace {

// With the digits a LAN's sub-millisecond times need, as the pages write latencies.
std::string millisecondsText(double seconds)
{
    const double ms = seconds * 1000;
    char text[32];
    std::snprintf(text, sizeof text, ms < 10 ? "%.3g ms" : "%.0f ms", ms);
    return text;
}

// For a failure whose error code has no message of its own (a lookup that could not ask, say).
std::string_view stateWords(ProbeState state)
{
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
    const std::string text = probe.failure->text();
    return text.empty() ? std::string(stateWords(probe.state())) : text;
}

} // namespace

CheckReading readCheck(const HostCheckResult& result, std::chrono::milliseconds slow, bool inMaintenance)
{
    CheckReading reading;
    const bool loginAnswered = result.login.answered();
    const bool gameAnswered = result.game.answered();
    if (loginAnswered && result.login.greetingSeconds)
        reading.latencySeconds = result.login.connectSeconds.value_or(0) + *result.login.greetingSeconds;

    reading.loginState = probeStateName(result.login.state());
    reading.gameState = probeStateName(result.game.state());
    reading.login = loginAnswered ? "greeting read" : failureWords(result.login);
    if (loginAnswered && reading.latencySeconds)
        reading.login += " in " + millisecondsText(*reading.latencySeconds);
    reading.game = gameAnswered ? "accepted" : failureWords(result.game);
    if (gameAnswered && result.game.connectSeconds)
        reading.game += " in " + millisecondsText(*result.game.connectSeconds);

    if (!loginAnswered)
        reading.reason = "Login server: " + failureWords(result.login);
    else if (!gameAnswered)
        reading.reason = "Game server: " + failureWords(result.game);

    if (!result.login.greeting.empty()) {
        const DecodedGreeting greeting = decodeGreeting(result.login.greeting);
        reading.greetingForm = std::string(greetingFormName(greeting.form));
        reading.protocolRevision = greeting.revision;
    }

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
