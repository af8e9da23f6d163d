/*
 * Writes the status of all servers, or the days of one server, as a JSON document. Both public
 * functions let a JsonWriter append to a local string and put line breaks into that same string
 * between the writer's calls; this is valid because JSON allows whitespace between tokens. The
 * helpers write exactly one value each, so every key call must be followed by one of them or by a
 * direct write. Whatever is not known becomes null, never a zero or an empty text, and its key
 * stays in place.
 */
#include "app/status/pages/api_json.h"

#include "app/status/pages/page_format.h"
#include "report/json_writer.h"

#include <cmath>
#include <optional>

namespace quellary::status {
namespace {

// An empty optional is null, so a reader can tell "not measured" from a measured 0.
void numberOrNull(JsonWriter& json, const std::optional<double>& value)
{
    if (value)
        json.number(*value);
    else
        json.null();
}

// Kept apart from numberOrNull so that integers reach the writer in their own type, without a
// detour through double.
template <typename Integer> void integerOrNull(JsonWriter& json, const std::optional<Integer>& value)
{
    if (value)
        json.number(*value);
    else
        json.null();
}

// For fields where an empty text stands for "none"; the others write their string even when it is
// empty.
void textOrNull(JsonWriter& json, const std::string& text)
{
    if (text.empty())
        json.null();
    else
        json.string(text);
}

// One server's result: its state by name and its words apart; null before the first check.
void writeOutcome(JsonWriter& json, const std::string& state, const std::string& words)
{
    // Only the state decides: a result with a state but no words is still an object, with an empty
    // message.
    if (state.empty()) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("state");
    json.string(state);
    json.key("message");
    json.string(words);
    json.endObject();
}

// The last check's game handshake; null when none was sent.
void writeHandshake(JsonWriter& json, const std::optional<HandshakeSummary>& handshake)
{
    if (!handshake) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("chronicle");
    json.string(handshake->chronicle);
    json.key("protocol");
    json.number(handshake->protocol);
    json.key("result");
    json.string(handshake->result);
    json.key("verdict");
    json.string(handshake->verdict);
    json.key("message");
    json.string(handshake->message);
    json.key("answer_bytes");
    json.number(handshake->answerBytes);
    json.key("result_byte");
    // May be null even when a handshake was sent.
    integerOrNull(json, handshake->resultByte);
    json.endObject();
}

// Each location's last check; silent ones are left out of the verdict.
void writeLocations(JsonWriter& json, const std::vector<LocationStatus>& locations)
{
    json.beginArray();
    for (const LocationStatus& location : locations) {
        json.beginObject();
        json.key("location");
        json.string(location.check.location);
        json.key("state");
        json.string(stateName(location.check.state));
        json.key("latency_ms");
        // Empty when there is no measured latency, which ends as null. Otherwise 0.0123456 s
        // becomes 12345.6, rounds to 12346 and is written as 12.346 ms. The server's own
        // latency_seconds is in seconds and is not rounded.
        const std::optional<double> seconds = measuredSeconds(location.check.latencySeconds);
        // Whole microseconds, as measured: no binary noise in the thousandths.
        numberOrNull(json, seconds ? std::optional(std::round(*seconds * 1e6) / 1000) : std::nullopt);
        json.key("last_check");
        json.number(location.check.time);
        json.key("silent");
        json.boolean(location.silent);
        json.endObject();
    }
    json.endArray();
}

void writeServer(JsonWriter& json, const ServerSummary& server)
{
    json.beginObject();
    json.key("slug");
    json.string(server.slug);
    json.key("name");
    json.string(server.name);
    json.key("host");
    json.string(server.host);
    // login_host repeats host, so that the login and game addresses can each be read as a pair of
    // host and port.
    json.key("login_host");
    json.string(server.host);
    json.key("login_port");
    json.number(server.places.loginPort);
    json.key("game_host");
    // An empty gameHost means that the game server shares the login host, so the reader always
    // gets a usable name.
    json.string(server.places.gameHost.empty() ? server.host : server.places.gameHost);
    json.key("game_port");
    json.number(server.places.gamePort);
    json.key("group");
    textOrNull(json, server.group);
    json.key("state");
    json.string(stateName(server.state));
    json.key("login");
    writeOutcome(json, server.loginState, server.login);
    json.key("game");
    writeOutcome(json, server.gameState, server.game);
    json.key("game_handshake");
    writeHandshake(json, server.gameHandshake);
    json.key("warning");
    textOrNull(json, server.warning);
    json.key("latency_seconds");
    numberOrNull(json, measuredSeconds(server.latencySeconds));
    json.key("history_unavailable");
    json.boolean(server.historyUnavailable);
    json.key("uptime");
    json.beginObject();
    // server.uptime runs parallel to kUptimePeriods: entry i is the ratio for period i. A change
    // in the order of one needs the same change in the other.
    for (std::size_t i = 0; i < kUptimePeriods.size(); ++i) {
        json.key(periodName(kUptimePeriods[i]));
        numberOrNull(json, server.uptime[i]);
    }
    json.endObject();
    json.key("greeting_form");
    textOrNull(json, server.greetingForm);
    json.key("protocol_revision");
    integerOrNull(json, server.protocolRevision);
    json.key("last_check");
    integerOrNull(json, server.lastCheck);
    json.key("locations");
    writeLocations(json, server.locations);
    json.key("unreachable_from");
    // An array even when no location is listed, so it is empty and not null.
    json.beginArray();
    for (const std::string& location : server.unreachableFrom)
        json.string(location);
    json.endArray();
    json.endObject();
}

} // namespace

std::string serversJson(const StatusOverview& overview)
{
    std::string text;
    // Only a guess at the size, to save reallocations: 50 servers reserve 20512 bytes. A longer
    // document still grows as needed.
    text.reserve(512 + overview.servers.size() * 400);
    JsonWriter json(text, JsonEscaping::ForMarkup);
    json.beginObject();
    json.key("generated_at");
    json.number(overview.generatedAt);
    json.key("interval_seconds");
    json.number(overview.intervalSeconds);
    json.key("servers");
    json.beginArray();
    for (const ServerSummary& server : overview.servers) {
        text += '\n'; // one server a line, for people reading it raw
        writeServer(json, server);
    }
    // Puts the closing bracket on its own line; with no servers the array is just line breaks,
    // which is still valid.
    text += '\n';
    json.endArray();
    json.endObject();
    text += '\n';
    return text;
}

std::string daysJson(const ServerSummary& server, std::size_t count)
{
    // Limiting count to the days there are keeps the subtraction below from wrapping around. With
    // 90 days and a count of 7 the loop runs from 83 to 89; a count of 500 starts at 0, and a
    // count of 0 gives an empty array.
    const std::size_t shown = std::min(count, server.days.size());
    std::string text;
    JsonWriter json(text, JsonEscaping::ForMarkup);
    json.beginObject();
    json.key("slug");
    json.string(server.slug);
    json.key("days");
    json.beginArray();
    for (std::size_t i = server.days.size() - shown; i < server.days.size(); ++i) {
        const DaySummary& day = server.days[i];
        text += '\n';
        json.beginObject();
        json.key("date");
        json.string(dateOfDay(day.day));
        json.key("uptime");
        numberOrNull(json, day.uptime);
        json.key("incidents");
        json.number(day.incidents);
        json.key("down_seconds");
        json.number(day.downSeconds);
        json.endObject();
    }
    text += '\n';
    json.endArray();
    json.endObject();
    text += '\n';
    return text;
}

} // namespace quellary::status
