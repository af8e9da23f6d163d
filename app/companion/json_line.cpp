/*
 * Writes the result of one host's check as a JSON object with a login and a game object inside.
 * One JsonWriter, bound to the caller's string, passes through all the helpers; a caller writes a
 * key and the helper then writes exactly one value for it, so a helper that returned without a
 * value would spoil the line. A missing value is written as null, which keeps the usual keys in
 * place from line to line. A few keys appear only under a condition: the ports, the separate game
 * host and its address, a failure's reason and the handshake.
 */
#include "app/companion/json_line.h"

#include "report/json_writer.h"
#include "check/game_chronicle.h"
#include "check/greeting_decoder.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>

namespace quellary {
namespace {

// Rounds to whole microseconds, which keeps the digits of floating-point noise out of the line:
// 0.12345678 becomes 0.123457.
void seconds(JsonWriter& json, double value)
{
    json.number(std::round(value * 1e6) / 1e6);
}

// A time that was not measured is null, not 0, which would read as an instant answer.
void seconds(JsonWriter& json, const std::optional<double>& value)
{
    if (value)
        seconds(json, *value);
    else
        json.null();
}

// Widening to 64 bits by signedness picks one overload of number for any integer type and keeps
// the sign of a negative code.
template <typename Integer> void integerOrNull(JsonWriter& json, const std::optional<Integer>& value)
{
    if (!value)
        json.null();
    else if constexpr (std::is_signed_v<Integer>)
        json.number(static_cast<std::int64_t>(*value));
    else
        json.number(static_cast<std::uint64_t>(*value));
}

void dotted(JsonWriter& json, const Ipv4Address& address)
{
    std::string text;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(address[i]);
    }
    json.string(text);
}

// Null stands for a probe without a failure. Otherwise code may itself be null, and the message
// then comes from the failure's own message instead of text().
void errorOf(JsonWriter& json, const ServerProbe& probe)
{
    if (!probe.failure) {
        json.null();
        return;
    }
    const ProbeFailure& failure = *probe.failure;
    json.beginObject();
    json.key("code");
    integerOrNull(json, failure.code);
    json.key("message");
    if (failure.code)
        json.string(failure.text());
    else
        json.string(failure.message);
    // Left out when empty, unlike code, so a reader has to expect the key to be absent.
    if (!failure.reason.empty()) {
        json.key("reason");
        json.string(failure.reason);
    }
    json.endObject();
}

// The keys every probe has, inside the probe's object.
void probeKeys(JsonWriter& json, const ServerProbe& probe)
{
    json.key("ok");
    json.boolean(probe.answered());
    json.key("state");
    json.string(probeStateName(probe.state()));
    json.key("connect_s");
    seconds(json, probe.connectSeconds);
    json.key("error");
    errorOf(json, probe);
}

// Decodes the greeting bytes anew for the output. No bytes give null for the whole object; a
// greeting that lacks one of the optional parts gives null for that part alone.
void greetingOf(JsonWriter& json, const LoginProbe& login)
{
    if (login.greeting.empty()) {
        json.null();
        return;
    }
    const DecodedGreeting decoded = decodeGreeting(login.greeting);
    json.beginObject();
    json.key("form");
    json.string(greetingFormName(decoded.form));
    json.key("revision");
    integerOrNull(json, decoded.revision);
    json.key("session_id");
    integerOrNull(json, decoded.sessionId);
    json.key("key_fingerprint");
    if (decoded.keyFingerprint)
        json.string(*decoded.keyFingerprint);
    else
        json.null();
    json.endObject();
}

void loginOf(JsonWriter& json, const LoginProbe& login, const ServerPlaces& places)
{
    json.beginObject();
    probeKeys(json, login);
    // The game object tests the same places, so the two port keys appear together, even if just
    // one port was changed.
    if (!places.usual()) {
        json.key("port");
        json.number(static_cast<std::uint64_t>(places.loginPort));
    }
    json.key("greeting_s");
    seconds(json, login.greetingSeconds);
    json.key("bytes");
    // The value is the greeting's first byte, so the empty case has to be taken before front() is
    // called.
    if (login.greeting.empty())
        json.null();
    else
        json.number(static_cast<std::uint64_t>(login.greeting.front()));
    json.key("data");
    // Written without a test for emptiness, unlike bytes and greeting, which are null for an empty
    // greeting.
    json.hexString(login.greeting);
    json.key("greeting");
    greetingOf(json, login);
    json.endObject();
}

// Needs handshakeAsked to be set, which appendJsonLine tests before the call. The outcome may
// still be absent, and the keys that depend on it are then null.
void handshakeOf(JsonWriter& json, const GameProbe& game)
{
    const GameHandshake& asked = *game.handshakeAsked;
    json.beginObject();
    json.key("chronicle");
    json.string(asked.chronicle);
    json.key("protocol");
    json.number(static_cast<std::int64_t>(asked.protocol));
    json.key("sent");
    // Built again from the request, not recorded while sending, so "sent" is filled in even when
    // no connection was made.
    const std::array<std::uint8_t, 7> packet = protocolVersionPacket(asked);
    json.hexString(packet);
    const GameHandshakeOutcome* outcome = game.handshake ? &*game.handshake : nullptr;
    json.key("result");
    if (outcome)
        json.string(handshakeResultName(outcome->result));
    else
        json.null(); // no connection was made
    json.key("verdict");
    if (outcome)
        json.string(handshakeVerdictName(outcome->verdict()));
    else
        json.null();
    json.key("handshake_s");
    seconds(json, game.handshakeSeconds);
    json.key("bytes");
    // An outcome with an empty answer gives null here, while its result and verdict are still
    // written.
    if (outcome && !outcome->answer.empty())
        json.number(static_cast<std::uint64_t>(outcome->answer.size()));
    else
        json.null();
    json.key("result_byte");
    integerOrNull(json, outcome ? outcome->resultByte : std::nullopt);
    json.key("data");
    if (outcome)
        json.hexString(outcome->answer);
    else
        json.null();
    json.key("message");
    if (outcome)
        json.string(outcome->summary);
    else
        json.null();
    json.endObject();
}

} // namespace

// Appends to out without clearing it, so a caller can gather several results in one string.
void appendJsonLine(std::string& out, const HostCheckResult& result)
{
    JsonWriter json(out);
    json.beginObject();
    json.key("host");
    json.string(result.host);
    json.key("address");
    if (result.address)
        dotted(json, *result.address);
    else
        json.null();
    json.key("ok");
    json.boolean(result.ok());
    json.key("duration_s");
    seconds(json, result.durationSeconds);
    json.key("queued_s");
    seconds(json, result.queuedSeconds);
    json.key("resolve_s");
    seconds(json, result.resolveSeconds);
    json.key("login");
    loginOf(json, result.login, result.places);
    json.key("game");
    json.beginObject();
    probeKeys(json, result.game);
    // Only when a server was looked for elsewhere: the default line stays as it always was.
    if (!result.places.usual()) {
        json.key("port");
        json.number(static_cast<std::uint64_t>(result.places.gamePort));
    }
    // A separate game host brings its address key along, null when no address is known for it.
    if (!result.places.gameHost.empty()) {
        json.key("host");
        json.string(result.places.gameHost);
        json.key("address");
        if (result.gameAddress)
            dotted(json, *result.gameAddress);
        else
            json.null();
    }
    // Only when asked for: the default line stays as it always was.
    if (result.game.handshakeAsked) {
        // Runs under the test that handshakeOf relies on when it dereferences the request.
        json.key("handshake");
        handshakeOf(json, result.game);
    }
    json.endObject();
    json.endObject();
}

std::string jsonLineOf(const HostCheckResult& result)
{
    std::string line;
    appendJsonLine(line, result);
    return line;
}

} // namespace quellary
