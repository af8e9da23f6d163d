/*
 * Builds the JSON documents for the server list and for one server's days by appending text piece
 * by piece. Strings pass through jsonString, which adds the quotes and escapes, and the number
 * helpers write null for a missing value. Keys and punctuation are written by hand, so a new field
 * must bring its own leading comma.
 */
#include "app/status/pages/api_json.h"

#include "app/status/pages/markup_escape.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace quellary::status {
namespace {

std::string jsonNumber(double value)
{
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value))
        return "null";
    std::array<char, 64> digits{};
    // to_chars writes the shortest digits that read back as the same double and ignores the
    // locale, so the decimal mark stays a point. 64 characters are ample for that form.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return std::string(digits.data(), end);
}

std::string jsonNumber(const std::optional<double>& value)
{
    return value ? jsonNumber(*value) : "null";
}

template <typename Integer>
std::string jsonInteger(const std::optional<Integer>& value)
{
    return value ? std::to_string(*value) : "null";
}

} // namespace

std::string serversJson(const StatusOverview& overview)
{
    std::string json = "{\"generated_at\":" + std::to_string(overview.generatedAt) +
        ",\"interval_seconds\":" + std::to_string(overview.intervalSeconds) + ",\"servers\":[";
    bool first = true;
    for (const ServerSummary& server : overview.servers) {
        // The line break comes before each object, putting one server on a line. Without servers
        // the array holds only white space, which is still valid JSON.
        json += first ? "\n{" : ",\n{";
        first = false;
        json += "\"slug\":" + jsonString(server.slug);
        json += ",\"name\":" + jsonString(server.name);
        json += ",\"host\":" + jsonString(server.host);
        // An empty group means there is none and becomes null, as does an empty greetingForm
        // below.
        json += ",\"group\":" + (server.group.empty() ? std::string("null") : jsonString(server.group));
        json += ",\"state\":" + jsonString(stateName(server.state));
        json += ",\"login\":" + jsonString(server.login);
        json += ",\"game\":" + jsonString(server.game);
        json += ",\"latency_seconds\":" + jsonNumber(server.latencySeconds);
        json += ",\"uptime\":{";
        // uptime[i] belongs to kUptimePeriods[i], so both arrays must keep the same order.
        for (std::size_t i = 0; i < kUptimePeriods.size(); ++i) {
            json += i ? "," : "";
            json += jsonString(periodName(kUptimePeriods[i])) + ":" + jsonNumber(server.uptime[i]);
        }
        json += "},\"greeting_form\":" +
            (server.greetingForm.empty() ? std::string("null") : jsonString(server.greetingForm));
        json += ",\"protocol_revision\":" + jsonInteger(server.protocolRevision);
        json += ",\"last_check\":" + jsonInteger(server.lastCheck);
        json += '}';
    }
    json += "\n]}\n";
    return json;
}

std::string daysJson(const ServerSummary& server, std::size_t count)
{
    // Capping the count keeps the subtraction below from wrapping. With 90 days and a count of 7
    // the loop runs from 83 to 89; a count of 0 gives an empty array.
    const std::size_t shown = std::min(count, server.days.size());
    std::string json = "{\"slug\":" + jsonString(server.slug) + ",\"days\":[";
    for (std::size_t i = server.days.size() - shown; i < server.days.size(); ++i) {
        const DaySummary& day = server.days[i];
        json += i == server.days.size() - shown ? "\n{" : ",\n{";
        json += "\"date\":" + jsonString(day.date);
        json += ",\"uptime\":" + jsonNumber(day.uptime);
        json += ",\"incidents\":" + std::to_string(day.incidents);
        json += ",\"down_seconds\":" + std::to_string(day.downSeconds) + "}";
    }
    json += "\n]}\n";
    return json;
}

} // namespace quellary::status
